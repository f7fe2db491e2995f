// The decode table: every opcode's handler, picked once per process. Every handler is compiled
// here, from the instruction families' parts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core.h"
#include "core_addressing.h"
#include "core_exceptions.h"
#include "ops_arithmetic.h"
#include "ops_bit.h"
#include "ops_control.h"
#include "ops_move.h"
#include "ops_movem.h"
#include "ops_multiply_divide.h"
#include "ops_shift_rotate.h"
#include "ops_system.h"

namespace m68k {

// The table's building blocks: tables of handler instantiations, built at compile time. A class
// within Core, so that it may take the handlers' addresses.
struct Core::Decoder {
  // Turns a member function into a plain function with the handler signature, so the run loop can
  // call table_[op](*this, op) without a pointer-to-member call. Fn is a template argument, so the
  // target is fixed at compile time and each handler has its own thunk.
  template <auto Fn>
  static void thunk(Core& c, std::uint32_t op) {
    (c.*Fn)(op);
  }

  // Addressing-mode classes: bit m for modes 0..6, bit 7+r for mode 7 register r.
  static constexpr unsigned modes_dn = 1 << 0, modes_an = 1 << 1;
  // 0x7C is bits 2 to 6: (An), (An)+, -(An) and the two forms with a displacement or index. Bits 7
  // and 8 are the absolute short and long addresses.
  static constexpr unsigned modes_mem_alt = 0x7C | 1 << 7 | 1 << 8;
  static constexpr unsigned modes_data_alt = modes_dn | modes_mem_alt;
  static constexpr unsigned modes_alt = modes_data_alt | modes_an;
  // Mode 7 with register 2 or 3. These are kept out of the alterable classes because the 68000
  // cannot write through a PC-relative operand.
  static constexpr unsigned modes_pc_rel = 1 << 9 | 1 << 10;
  static constexpr unsigned modes_imm = 1 << 11;
  static constexpr unsigned modes_data = modes_data_alt | modes_pc_rel | modes_imm;
  static constexpr unsigned modes_all = modes_data | modes_an;
  // Modes that name an address without stepping a register: bits 3 and 4, (An)+ and -(An), are
  // left out. MOVEM adds one of them back for each direction.
  static constexpr unsigned modes_control = (1 << 2 | 1 << 5 | 1 << 6 | 1 << 7 | 1 << 8) | modes_pc_rel;

  // The three instantiations of a sized handler, by the opcode's size field: `pick` names the
  // handler for an operand size.
  template <class Pick>
  static constexpr std::array<Handler, 3> sized(Pick pick) {
    // The order must follow the size field, 0 byte, 1 word, 2 long. There is no entry for size
    // field 3, so decode() has to deal with that value before it indexes one of these arrays.
    return {pick.template operator()<1>(), pick.template operator()<2>(), pick.template operator()<4>()};
  }

  template <int S, int SrcMode, int... DstMode>
  static constexpr std::array<Handler, 8> move_row(std::integer_sequence<int, DstMode...>) {
    // One column for each destination mode field. Column 7 serves both absolute destinations, so
    // the handler has to tell them apart from the opcode. Column 1 is filled but not read, as
    // decode() sends address-register destinations to op_movea.
    return {&thunk<&Core::op_move<S, SrcMode, DstMode>>...};
  }
  template <int S, int... SrcMode>
  static constexpr std::array<std::array<Handler, 8>, 12> move_table(std::integer_sequence<int, SrcMode...>) {
    // Rows are the twelve source classes, numbered as `cls` in decode(); columns are the
    // destination modes.
    return {move_row<S, SrcMode>(std::make_integer_sequence<int, 8>{})...};
  }
  template <int S, Alu A, int... Mode>
  static constexpr std::array<Handler, 12> alu_row(std::integer_sequence<int, Mode...>) {
    return {&thunk<&Core::op_alu_to_reg<S, A, Mode>>...};
  }
  template <Alu A>
  static constexpr std::array<std::array<Handler, 12>, 3> alu_table() {
    constexpr auto modes = std::make_integer_sequence<int, 12>{};
    // Indexed by size field first, then by addressing-mode class. Slots for illegal pairs, such as
    // a byte from An, exist as well, so the caller must check the class before it reads one.
    return {alu_row<1, A>(modes), alu_row<2, A>(modes), alu_row<4, A>(modes)};
  }

  // The register shifts by the opcode's size field (0..2), kind, direction and count (1-8, or 0:
  // the count in a register). The table is filled and read through this one index.
  static constexpr std::size_t shift_slots = 3 * 4 * 2 * 9;
  static constexpr std::size_t shift_index(int size_field, Shift kind, bool left, int count) {
    // A mixed-radix number, with count as the lowest digit (base 9), then direction, kind and
    // size. Size 2, kind 1, left, count 8 gives ((2*4+1)*2+1)*9+8 = 179; the largest index is
    // ((2*4+3)*2+1)*9+8 = 215, the last of the 216 slots.
    return std::size_t(((size_field * 4 + int(kind)) * 2 + int(left)) * 9 + count);
  }
  // The index is one-to-one onto the table: every slot filled, none twice.
  static constexpr bool shift_index_fills_every_slot() {
    // Counts how often each slot is hit. As this runs in a static_assert, an index beyond the
    // array would not compile either.
    std::array<int, shift_slots> uses{};
    for (int size_field = 0; size_field < 3; ++size_field)
      for (int kind = 0; kind < 4; ++kind)
        for (int left = 0; left < 2; ++left)
          for (int count = 0; count < 9; ++count) ++uses[shift_index(size_field, Shift(kind), left != 0, count)];
    for (const int u : uses)
      if (u != 1) return false;
    return true;
  }
  // Assigns the nine counts for one size, kind and direction by a fold over the comma operator.
  // The shift 1 << SizeField turns the fields 0, 1 and 2 into operand sizes of 1, 2 and 4 bytes.
  template <int SizeField, Shift Kind, bool Left, int... Count>
  static constexpr void put_shifts(std::array<Handler, shift_slots>& t, std::integer_sequence<int, Count...>) {
    ((t[shift_index(SizeField, Kind, Left, Count)] = &thunk<&Core::op_shift_reg<1 << SizeField, Kind, Left, Count>>),
     ...);
  }
  template <int... SizeField>
  static constexpr std::array<Handler, shift_slots> shift_table(std::integer_sequence<int, SizeField...>) {
    // Three sizes, eight kind-and-direction pairs and nine counts make 216 assignments, one for
    // each slot. A pair left out here would leave null slots, and handler_table() would then
    // quietly treat those legal shifts as illegal instructions.
    std::array<Handler, shift_slots> t{};
    constexpr auto counts = std::make_integer_sequence<int, 9>{};
    ((put_shifts<SizeField, Shift::Arithmetic, false>(t, counts),
      put_shifts<SizeField, Shift::Arithmetic, true>(t, counts),
      put_shifts<SizeField, Shift::Logical, false>(t, counts), put_shifts<SizeField, Shift::Logical, true>(t, counts),
      put_shifts<SizeField, Shift::RotateX, false>(t, counts), put_shifts<SizeField, Shift::RotateX, true>(t, counts),
      put_shifts<SizeField, Shift::Rotate, false>(t, counts), put_shifts<SizeField, Shift::Rotate, true>(t, counts)),
     ...);
    return t;
  }

  template <BitOp Kind, bool Imm, int... Cls>
  static constexpr std::array<Handler, 12> bit_row(std::integer_sequence<int, Cls...>) {
    return {&thunk<&Core::op_bit<Kind, Imm, Cls>>...};
  }
  template <bool Imm>
  static constexpr std::array<std::array<Handler, 12>, 4> bit_table() {
    constexpr auto classes = std::make_integer_sequence<int, 12>{};
    // The order Test, Change, Clear, Set is that of opcode bits 6 and 7. decode() uses its size
    // field `sz` as the row, because bit instructions carry their operation there and not a size.
    return {bit_row<BitOp::Test, Imm>(classes), bit_row<BitOp::Change, Imm>(classes),
            bit_row<BitOp::Clear, Imm>(classes), bit_row<BitOp::Set, Imm>(classes)};
  }
  template <int... Cls>
  static constexpr std::array<Handler, 12> lea_table(std::integer_sequence<int, Cls...>) {
    // All twelve classes are instantiated, though decode() picks only control modes, so that `cls`
    // can index the row without being renumbered.
    return {&thunk<&Core::op_lea<Cls>>...};
  }
  template <int S, bool ToMem, int... Cls>
  static constexpr std::array<Handler, 12> movem_table(std::integer_sequence<int, Cls...>) {
    return {&thunk<&Core::op_movem<S, ToMem, Cls>>...};
  }
  template <int... Cc>
  static constexpr std::array<Handler, 16> bcc_table(std::integer_sequence<int, Cc...>) {
    return {&thunk<&Core::op_bcc<Cc>>...};
  }
  template <int... Cc>
  static constexpr std::array<Handler, 16> dbcc_table(std::integer_sequence<int, Cc...>) {
    return {&thunk<&Core::op_dbcc<Cc>>...};
  }

  // Returns null for an opcode that is no 68000 instruction; handler_table() puts op_illegal in
  // its place.
  static Handler decode(std::uint32_t op);
};

// Splits on the top four bits, then tests the special encodings of each group before the general
// ones. The order matters: many instructions occupy addressing modes that the general form of
// their group cannot use. Leaving the switch by break and returning nullptr mean the same.
Core::Handler Core::Decoder::decode(std::uint32_t op) {
  using A = Alu;
  const int mode = mode_of(op), reg = reg_of(op);
  // Mode 7 with register 5 to 7 gives no bit at all, so in() refuses it for each class. For
  // 0x303C, mode 7 and register 4 give bit 11, the immediate class, and `cls` 11.
  const unsigned bit = mode < 7 ? 1u << mode : (reg < 5 ? 1u << (7 + reg) : 0u);
  const int cls = mode < 7 ? mode : reg < 5 ? 7 + reg : 0;  // only read where `bit` is in a class
  auto in = [bit](unsigned cls) { return (bit & cls) != 0; };
  const int sz = (op >> 6) & 3;  // 0 byte, 1 word, 2 long, 3 other forms
  // Byte operations cannot address an address register.
  auto in_sized = [&](unsigned cls) { return in(cls) && !(sz == 0 && mode == 1); };

  switch (op >> 12) {
    case 0x0: {
      if (op & 0x100) {
        // A bit instruction cannot work on an address register, so mode 1 encodes MOVEP here. The
        // low bit of `sz` selects word or long, the high bit the direction: 0 and 1 read memory, 2
        // and 3 write it.
        if (mode == 1) {
          static constexpr Handler t[4] = {&thunk<&Core::op_movep<2, false>>, &thunk<&Core::op_movep<4, false>>,
                                           &thunk<&Core::op_movep<2, true>>, &thunk<&Core::op_movep<4, true>>};
          return t[sz];
        }
        static constexpr auto t = bit_table<false>();
        // Row 0 is BTST, which only reads its operand and so may take PC-relative and immediate
        // ones. The other three write the result back and need an alterable operand.
        if (sz == 0 ? in(modes_data) : in(modes_data_alt)) return t[size_t(sz)][size_t(cls)];
        break;
      }
      int kind = (op >> 9) & 7;
      if (kind == 4) {
        static constexpr auto t = bit_table<true>();
        // With the bit number itself immediate, BTST loses the immediate operand but keeps the
        // PC-relative ones.
        if (sz == 0 ? in(modes_data & ~modes_imm) : in(modes_data_alt)) return t[size_t(sz)][size_t(cls)];
        break;
      }
      // These six words have the immediate mode as their destination, which the class check below
      // would refuse, so they are matched first. The byte forms (0x3C) act on the condition codes,
      // the word forms (0x7C) on the whole status register.
      if (op == 0x003C) return &thunk<&Core::op_alu_sr<A::Or, false>>;
      if (op == 0x007C) return &thunk<&Core::op_alu_sr<A::Or, true>>;
      if (op == 0x023C) return &thunk<&Core::op_alu_sr<A::And, false>>;
      if (op == 0x027C) return &thunk<&Core::op_alu_sr<A::And, true>>;
      if (op == 0x0A3C) return &thunk<&Core::op_alu_sr<A::Eor, false>>;
      if (op == 0x0A7C) return &thunk<&Core::op_alu_sr<A::Eor, true>>;
      // Also keeps `sz` within the three-entry arrays below.
      if (sz == 3 || !in(modes_data_alt)) break;
      static constexpr auto ori = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::Or>>; });
      static constexpr auto andi = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::And>>; });
      static constexpr auto subi = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::Sub>>; });
      static constexpr auto addi = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::Add>>; });
      static constexpr auto eori = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::Eor>>; });
      static constexpr auto cmpi = sized([]<int S>() { return &thunk<&Core::op_alu_imm<S, A::Cmp>>; });
      // Kind 4 was dealt with above; kind 7 is no instruction and leaves through the default.
      switch (kind) {
        case 0: return ori[sz];
        case 1: return andi[sz];
        case 2: return subi[sz];
        case 3: return addi[sz];
        case 5: return eori[sz];
        case 6: return cmpi[sz];
        default: break;
      }
      break;
    }
    case 0x1:
    case 0x2:
    case 0x3: {
      static constexpr auto move_b = move_table<1>(std::make_integer_sequence<int, 12>{});
      static constexpr auto move_w = move_table<2>(std::make_integer_sequence<int, 12>{});
      static constexpr auto move_l = move_table<4>(std::make_integer_sequence<int, 12>{});
      // MOVE has a size code of its own in the top nibble: 1 is byte, 3 is word and 2 is long. It
      // is mapped here to the usual order 0, 1, 2.
      int s = (op >> 12) == 1 ? 0 : (op >> 12) == 3 ? 1 : 2;
      // The destination has its fields the other way round from the source: mode in bits 6 to 8,
      // register in bits 9 to 11.
      int dmode = (op >> 6) & 7, dreg = reg9(op);
      if (!in(modes_all) || (s == 0 && mode == 1)) break;
      // An address register as destination is MOVEA, which has no byte form.
      if (dmode == 1) {
        if (s == 0) break;
        return s == 1 ? &thunk<&Core::op_movea<2>> : &thunk<&Core::op_movea<4>>;
      }
      // Only absolute short and long are left for mode 7; PC-relative and immediate cannot be
      // destinations.
      if (dmode == 7 && dreg > 1) break;
      return (s == 0 ? move_b : s == 1 ? move_w : move_l)[size_t(cls)][size_t(dmode)];
    }
    case 0x4: {
      static constexpr auto lea = lea_table(std::make_integer_sequence<int, 12>{});
      // Bits 6 to 8 all set mean LEA: 0x41D0 has mode 2, so it takes entry 2. This test and the
      // one for CHK must come before the line that rejects the remaining opcodes with bit 8 set.
      if ((op & 0x1C0) == 0x1C0) return mode != 0 && mode != 1 && in(modes_control) ? lea[size_t(cls)] : nullptr;
      if ((op & 0x1C0) == 0x180) return in(modes_data) ? &thunk<&Core::op_chk> : nullptr;
      if (op & 0x100) break;
      static constexpr auto negx = sized([]<int S>() { return &thunk<&Core::op_unary<S, Unary::Negx>>; });
      static constexpr auto clr = sized([]<int S>() { return &thunk<&Core::op_unary<S, Unary::Clr>>; });
      static constexpr auto neg = sized([]<int S>() { return &thunk<&Core::op_unary<S, Unary::Neg>>; });
      static constexpr auto notx = sized([]<int S>() { return &thunk<&Core::op_unary<S, Unary::Not>>; });
      static constexpr auto tst = sized([]<int S>() { return &thunk<&Core::op_tst<S>>; });
      switch ((op >> 8) & 0xF) {
        case 0x0:
          // In this group a size field of 3 is not a size but selects a move to or from the status
          // register or condition codes, and it must be caught before the sized arrays are
          // indexed.
          if (sz == 3) return in(modes_data_alt) ? &thunk<&Core::op_move_from_sr> : nullptr;
          return in(modes_data_alt) ? negx[sz] : nullptr;
        case 0x2: return sz != 3 && in(modes_data_alt) ? clr[sz] : nullptr;
        case 0x4:
          if (sz == 3) return in(modes_data) ? &thunk<&Core::op_move_to_sr<false>> : nullptr;
          return in(modes_data_alt) ? neg[sz] : nullptr;
        case 0x6:
          if (sz == 3) return in(modes_data) ? &thunk<&Core::op_move_to_sr<true>> : nullptr;
          return in(modes_data_alt) ? notx[sz] : nullptr;
        case 0x8:
          if (sz == 0) return in(modes_data_alt) ? &thunk<&Core::op_nbcd> : nullptr;
          if (sz == 1) {
            // PEA cannot take a data register, so mode 0 of the same encoding is SWAP. In the same
            // way EXT below takes mode 0 of MOVEM.
            if (mode == 0) return &thunk<&Core::op_swap>;
            return in(modes_control) ? &thunk<&Core::op_pea> : nullptr;
          }
          if (mode == 0) return sz == 2 ? &thunk<&Core::op_ext<2>> : &thunk<&Core::op_ext<4>>;
          // Storing registers allows -(An) but not (An)+, and no PC-relative target. Here size
          // field 2 means word and 3 means long, one more than elsewhere.
          if (in(modes_control & ~modes_pc_rel) || mode == 4) {
            static constexpr auto word = movem_table<2, true>(std::make_integer_sequence<int, 12>{});
            static constexpr auto longs = movem_table<4, true>(std::make_integer_sequence<int, 12>{});
            return sz == 2 ? word[size_t(cls)] : longs[size_t(cls)];
          }
          return nullptr;
        case 0xA:
          // Without this line the word would read as TAS with an immediate operand, be refused,
          // and reach op_illegal through handler_table() all the same.
          if (op == 0x4AFC) return &thunk<&Core::op_illegal>;
          if (sz == 3) return in(modes_data_alt) ? &thunk<&Core::op_tas> : nullptr;
          return in(modes_data_alt) ? tst[sz] : nullptr;
        case 0xC:
          if (sz < 2) return nullptr;
          // Loading registers is the mirror case: (An)+ instead of -(An), and PC-relative sources
          // are allowed.
          if (in(modes_control) || mode == 3) {
            static constexpr auto word = movem_table<2, false>(std::make_integer_sequence<int, 12>{});
            static constexpr auto longs = movem_table<4, false>(std::make_integer_sequence<int, 12>{});
            return sz == 2 ? word[size_t(cls)] : longs[size_t(cls)];
          }
          return nullptr;
        case 0xE:
          if (sz == 2) return in(modes_control) ? &thunk<&Core::op_jsr> : nullptr;
          if (sz == 3) return in(modes_control) ? &thunk<&Core::op_jmp> : nullptr;
          if (sz == 0) return nullptr;
          // Size field 1, the words 0x4E40 to 0x4E7F, is divided by bits 3 to 5. TRAP takes two
          // values because its number has four bits: 0x4E4F, TRAP #15, gives 1 here. MOVE USP
          // takes two because bit 3 is its direction.
          switch ((op >> 3) & 7) {
            case 0:
            case 1: return &thunk<&Core::op_trap>;
            case 2: return &thunk<&Core::op_link>;
            case 3: return &thunk<&Core::op_unlk>;
            case 4:
            case 5: return &thunk<&Core::op_move_usp>;
            case 6:
              switch (op & 7) {
                case 0: return &thunk<&Core::op_reset>;
                case 1: return &thunk<&Core::op_nop>;
                case 2: return &thunk<&Core::op_stop>;
                case 3: return &thunk<&Core::op_rte>;
                case 5: return &thunk<&Core::op_rts>;
                case 6: return &thunk<&Core::op_trapv>;
                case 7: return &thunk<&Core::op_rtr>;
                default: return nullptr;
              }
            default: return nullptr;
          }
        default: return nullptr;
      }
    }
    case 0x5: {
      if (sz == 3) {
        static constexpr auto dbcc = dbcc_table(std::make_integer_sequence<int, 16>{});
        // Scc cannot write to an address register, so mode 1 is DBcc. DBcc has a handler for each
        // condition, while the single Scc handler must take its condition from the opcode.
        if (mode == 1) return dbcc[(op >> 8) & 15];
        return in(modes_data_alt) ? &thunk<&Core::op_scc> : nullptr;
      }
      using W = Where;
      // The rows are read by the numeric value of Where, so they must stay in the order of its
      // enumerators.
      static constexpr std::array<std::array<Handler, 3>, 3> addq = {
          sized([]<int S>() { return &thunk<&Core::op_addq<S, false, W::DataReg>>; }),
          sized([]<int S>() { return &thunk<&Core::op_addq<S, false, W::AddrReg>>; }),
          sized([]<int S>() { return &thunk<&Core::op_addq<S, false, W::Memory>>; })};
      static constexpr std::array<std::array<Handler, 3>, 3> subq = {
          sized([]<int S>() { return &thunk<&Core::op_addq<S, true, W::DataReg>>; }),
          sized([]<int S>() { return &thunk<&Core::op_addq<S, true, W::AddrReg>>; }),
          sized([]<int S>() { return &thunk<&Core::op_addq<S, true, W::Memory>>; })};
      if (!in_sized(modes_alt)) break;
      const W dst = mode == cls_dn ? W::DataReg : mode == cls_an ? W::AddrReg : W::Memory;
      return (op & 0x100) ? subq[size_t(dst)][sz] : addq[size_t(dst)][sz];
    }
    case 0x6: {
      // On the 68000 the condition fields 0 and 1 of this group encode BRA and BSR, not the
      // conditions true and false.
      static constexpr auto bcc = bcc_table(std::make_integer_sequence<int, 16>{});
      return bcc[(op >> 8) & 15];
    }
    case 0x7: return (op & 0x100) ? nullptr : &thunk<&Core::op_moveq>;
    case 0x8:
    case 0xC: {
      bool is_and = (op >> 12) == 0xC;
      // Size field 3 is multiply or divide, with bit 8 set for the signed form.
      if (sz == 3) {
        if (!in(modes_data)) break;
        if (is_and) return (op & 0x100) ? &thunk<&Core::op_mul<true>> : &thunk<&Core::op_mul<false>>;
        return (op & 0x100) ? &thunk<&Core::op_div<true>> : &thunk<&Core::op_div<false>>;
      }
      // Bit 8 set, size 0 and mode 0 or 1: OR and AND to an operand need a memory destination, so
      // these words are free for SBCD and ABCD.
      if ((op & 0x1F0) == 0x100) return is_and ? &thunk<&Core::op_abcd<false>> : &thunk<&Core::op_abcd<true>>;
      if (is_and && (op & 0x100)) {
        int opmode = (op >> 3) & 31;
        // Bits 3 to 7 are 8 for two data registers, 9 for two address registers and 17 for one of
        // each. 0xC141 gives 8, an exchange of D0 and D1. Other values fall through to AND.
        if (opmode == 8 || opmode == 9 || opmode == 17) return &thunk<&Core::op_exg>;
      }
      static constexpr auto or_r = alu_table<A::Or>();
      static constexpr auto and_r = alu_table<A::And>();
      static constexpr auto or_m = sized([]<int S>() { return &thunk<&Core::op_alu_to_ea<S, A::Or>>; });
      static constexpr auto and_m = sized([]<int S>() { return &thunk<&Core::op_alu_to_ea<S, A::And>>; });
      if (op & 0x100) return in(modes_mem_alt) ? (is_and ? and_m[sz] : or_m[sz]) : nullptr;
      // modes_data has no address registers, so the byte check of in_sized() is not needed, unlike
      // for ADD, SUB and CMP.
      return in(modes_data) ? (is_and ? and_r : or_r)[size_t(sz)][size_t(cls)] : nullptr;
    }
    case 0x9:
    case 0xD: {
      bool sub = (op >> 12) == 0x9;
      if (sz == 3) {
        if (!in(modes_all)) break;
        if (sub) return (op & 0x100) ? &thunk<&Core::op_alu_addr<4, A::Sub>> : &thunk<&Core::op_alu_addr<2, A::Sub>>;
        return (op & 0x100) ? &thunk<&Core::op_alu_addr<4, A::Add>> : &thunk<&Core::op_alu_addr<2, A::Add>>;
      }
      static constexpr auto addx = sized([]<int S>() { return &thunk<&Core::op_addx<S, false>>; });
      static constexpr auto subx = sized([]<int S>() { return &thunk<&Core::op_addx<S, true>>; });
      // Bit 8 set and mode 0 or 1, in a size other than 3, is the form with X: 0xD141 is ADDX.W
      // D1,D0. It must be tested before the memory form, which refuses those modes.
      if ((op & 0x130) == 0x100) return sub ? subx[sz] : addx[sz];
      static constexpr auto add_r = alu_table<A::Add>();
      static constexpr auto sub_r = alu_table<A::Sub>();
      static constexpr auto add_m = sized([]<int S>() { return &thunk<&Core::op_alu_to_ea<S, A::Add>>; });
      static constexpr auto sub_m = sized([]<int S>() { return &thunk<&Core::op_alu_to_ea<S, A::Sub>>; });
      if (op & 0x100) return in(modes_mem_alt) ? (sub ? sub_m[sz] : add_m[sz]) : nullptr;
      return in_sized(modes_all) ? (sub ? sub_r : add_r)[size_t(sz)][size_t(cls)] : nullptr;
    }
    case 0xB: {
      if (sz == 3) {
        if (!in(modes_all)) break;
        return (op & 0x100) ? &thunk<&Core::op_alu_addr<4, A::Cmp>> : &thunk<&Core::op_alu_addr<2, A::Cmp>>;
      }
      static constexpr auto cmp = alu_table<A::Cmp>();
      static constexpr auto cmpm = sized([]<int S>() { return &thunk<&Core::op_cmpm<S>>; });
      static constexpr auto eor = sized([]<int S>() { return &thunk<&Core::op_alu_to_ea<S, A::Eor>>; });
      if (!(op & 0x100)) return in_sized(modes_all) ? cmp[size_t(sz)][size_t(cls)] : nullptr;
      // EOR cannot write to an address register, so mode 1 is CMPM. Unlike OR and AND, EOR may
      // have a data register as destination, hence the wider class on the next line.
      if (mode == 1) return cmpm[sz];
      return in(modes_data_alt) ? eor[sz] : nullptr;
    }
    case 0xE: {
      if (sz == 3) {
        if (op & 0x800) break;
        return in(modes_mem_alt) ? &thunk<&Core::op_shift_mem> : nullptr;
      }
      static constexpr auto sh = shift_table(std::make_integer_sequence<int, 3>{});
      // An immediate count of 0 stands for 8, which leaves 0 free to mark a count held in a
      // register. 0xE048, LSR.W #8,D0, has a zero field and gets count 8, so its index is
      // ((1*4+1)*2+0)*9+8 = 98.
      const int count = (op & 0x20) ? 0 : reg9(op) ? reg9(op) : 8;
      static_assert(shift_index_fills_every_slot());
      return sh[shift_index(sz, Shift((op >> 3) & 3), (op >> 8) & 1, count)];
    }
    case 0xA: return &thunk<&Core::op_line_a>;
    case 0xF: return &thunk<&Core::op_line_f>;
    default: break;
  }
  return nullptr;
}

namespace {

// The decode table: built once per process (once per mapping of the player library, whose
// static storage is its own) by the first Core, under the guard of a function-local static.
// Plain static storage: nothing to destroy at exit or when the library is released.
constinit Core::Handler g_handlers[0x10000] = {};

}  // namespace

const Core::Handler* Core::handler_table() {
  // The language runs this initialiser once, and other threads that construct a Core meanwhile
  // wait until it has finished, so none of them sees a half-filled table.
  static const bool built = [] {
    for (std::uint32_t op = 0; op < 0x10000; ++op) {
      Handler h = Decoder::decode(op);
      // After this no entry is null, which lets the run loop call through the table for any 16-bit
      // opcode without a check.
      g_handlers[op] = h ? h : &Decoder::thunk<&Core::op_illegal>;
    }
    return true;
  }();
  (void)built;
  return g_handlers;
}

// Each Core holds a pointer to the one shared table, which is not written again once built.
Core::Core(Bus& bus) : bus_(bus), table_(handler_table()) {}

}  // namespace m68k
