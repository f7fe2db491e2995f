// The PE image reader and the mapping's byte steps, checked against binutils' own reading of the
// same files (objdump -p and -h): a PE32 library built for i686 (which cannot run here) and a PE32+
// one, read, laid out and relocated byte for byte; and a table of damaged images, each refused
// with its reason and nothing left behind.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "tests/music/pe_fixtures.h"

namespace {

using namespace pe_test;
using music::ModulePtr;

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

std::uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

// What objdump -p and -h say about an image.
struct Objdump {
  std::map<std::string, std::uint64_t> fields;  // optional header fields, by objdump's names
  std::vector<music::pe::DataDirectory> directories;
  struct Import {
    std::string library;
    std::vector<std::string> entries;  // a name, or "#" and the ordinal
  };
  std::vector<Import> imports;
  std::map<std::string, std::uint32_t> exports;      // name: RVA
  std::map<std::uint32_t, std::string> relocations;  // RVA: type
  struct Section {
    std::string name;
    std::uint64_t size, address, offset;
  };
  std::vector<Section> sections;

  explicit Objdump(const std::string& file) {
    std::istringstream p(run(std::string(PE_OBJDUMP) + " -p " + file));
    std::vector<std::uint32_t> address_table;
    std::vector<std::pair<std::size_t, std::string>> names;
    enum { none, imports_part, exports_names, exports_addresses } part = none;
    for (std::string line; std::getline(p, line);) {
      std::istringstream words(line);
      std::string first, second, third, fourth;
      words >> first >> second >> third >> fourth;
      if (line.rfind("The Import Tables", 0) == 0) part = imports_part;
      if (line.rfind("The Export Tables", 0) == 0 || line.rfind("PE File Base", 0) == 0) part = none;
      if (line.rfind("Export Address Table --", 0) == 0) part = exports_addresses;
      if (line.rfind("[Ordinal/Name Pointer] Table", 0) == 0) part = exports_names;
      if (first.empty()) {
        if (part == exports_addresses || part == exports_names) part = none;
        continue;
      }
      if (line[0] != '\t' && line[0] != ' ' && !second.empty() && part == none &&
          std::isxdigit(static_cast<unsigned char>(second[0])) && first != "Entry" && first != "reloc")
        fields.emplace(first, hex(second));
      if (first == "Entry" && (third.size() == 8 || third.size() == 16))
        directories.push_back({static_cast<std::uint32_t>(hex(third)), static_cast<std::uint32_t>(hex(fourth))});
      if (part == imports_part && first == "DLL" && second == "Name:") imports.push_back({third, {}});
      if (part == imports_part && !imports.empty() && line[0] == '\t' && first != "DLL" && first != "vma:" &&
          !third.empty())
        // An ordinal shows as the entry itself (top bit set) and "<none>".
        imports.back().entries.push_back(third == "<none>" ? "#" + std::to_string(hex(first) & 0xffff) : third);
      if (part == exports_addresses && first == "[" && line.find("Export RVA") != std::string::npos) {
        // "[   0] +base[   1] 1008 Export RVA"
        std::istringstream rest(line.substr(line.find(']', line.find("+base")) + 1));
        std::string rva;
        rest >> rva;
        address_table.push_back(static_cast<std::uint32_t>(hex(rva)));
      }
      if (part == exports_names && first == "[") {
        const auto close = line.find(']');
        names.emplace_back(std::stoul(line.substr(line.find('[') + 1, close - line.find('[') - 1)),
                           line.substr(close + 2));
      }
      if (first == "reloc" && line.find('[') != std::string::npos) {
        const auto open = line.find('[');
        const std::string rva = line.substr(open + 1, line.find(']') - open - 1);
        std::istringstream after(line.substr(line.find(']') + 1));
        std::string type;
        after >> type;
        relocations.emplace(static_cast<std::uint32_t>(hex(rva)), type);
      }
    }
    for (const auto& [index, name] : names) exports.emplace(name, address_table.at(index));

    std::istringstream h(run(std::string(PE_OBJDUMP) + " -h " + file));
    for (std::string line; std::getline(h, line);) {
      std::istringstream words(line);
      std::string index, name, size, vma, lma, offset;
      if (words >> index >> name >> size >> vma >> lma >> offset && std::isdigit(static_cast<unsigned char>(index[0])))
        sections.push_back({name, hex(size), hex(vma), hex(offset)});
    }
  }
};

// Records what the import binding asks for.
class RecordingBinder final : public music::pe::ImportBinder {
 public:
  void* load_library(const char* name) override {
    imports.push_back({name, {}});
    return this;
  }
  std::uint64_t find(void*, const char* name) override {
    imports.back().entries.emplace_back(name);
    return 0x1000 + imports.back().entries.size();
  }
  std::uint64_t find(void*, std::uint16_t ordinal) override {
    imports.back().entries.push_back("#" + std::to_string(ordinal));
    return 0x1000 + imports.back().entries.size();
  }
  std::vector<Objdump::Import> imports;
};

std::uint64_t read_le(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = v << 8 | b[at + i];
  return v;
}

// Reads an image and checks every header field, directory, section, import, export and base
// relocation against objdump; lays it out at its preferred base and at another one, and checks
// each byte against the file: where a relocation falls, the value moved by the difference;
// everywhere else, the same.
void agrees_with_objdump(const std::string& name, bool pe32_plus) {
  const std::string path = std::string(PE_FIXTURES) + "/" + name;
  const Bytes file = file_bytes(name);
  const auto read = music::pe::read_headers(file);
  ASSERT_TRUE(read) << read.error;
  const music::pe::Headers& h = *read.value;
  const Objdump o(path);

  EXPECT_EQ(h.pe32_plus, pe32_plus);
  EXPECT_EQ(h.machine, pe32_plus ? music::pe::machine_amd64 : music::pe::machine_i386);
  EXPECT_EQ(o.fields.at("Magic"), pe32_plus ? 0x20bu : 0x10bu);
  EXPECT_EQ(o.fields.at("Characteristics"), h.characteristics);
  EXPECT_EQ(o.fields.at("ImageBase"), h.image_base);
  EXPECT_EQ(o.fields.at("AddressOfEntryPoint"), h.entry_point);
  EXPECT_EQ(o.fields.at("SectionAlignment"), h.section_alignment);
  EXPECT_EQ(o.fields.at("FileAlignment"), h.file_alignment);
  EXPECT_EQ(o.fields.at("SizeOfImage"), h.size_of_image);
  EXPECT_EQ(o.fields.at("SizeOfHeaders"), h.size_of_headers);
  EXPECT_EQ(o.fields.at("SizeOfCode"), h.size_of_code);
  EXPECT_EQ(o.fields.at("SizeOfInitializedData"), h.size_of_initialized_data);
  EXPECT_EQ(o.fields.at("SizeOfUninitializedData"), h.size_of_uninitialized_data);
  EXPECT_EQ(o.fields.at("DllCharacteristics"), h.dll_characteristics);
  EXPECT_EQ(o.fields.at("NumberOfRvaAndSizes"), h.directory_count);
  ASSERT_EQ(o.directories.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(o.directories[i].address, h.directories[i].address) << "directory " << i;
    EXPECT_EQ(o.directories[i].size, h.directories[i].size) << "directory " << i;
  }
  ASSERT_EQ(o.sections.size(), h.sections.size());
  for (std::size_t i = 0; i < h.sections.size(); ++i) {
    const auto& s = h.sections[i];
    // A long name ("/19", an offset into the COFF string table) is objdump's to look up.
    if (s.short_name()[0] != '/') {
      EXPECT_EQ(o.sections[i].name, s.short_name());
    }
    EXPECT_EQ(o.sections[i].address, h.image_base + s.virtual_address) << s.short_name();
    EXPECT_EQ(o.sections[i].offset, s.raw_offset) << s.short_name();
    EXPECT_EQ(o.sections[i].size, s.virtual_size) << s.short_name();
  }

  // Laid out at the preferred base: the headers and every section's file bytes in place.
  Bytes at_home(h.size_of_image, 0);
  music::pe::lay_out(file, h, at_home, h.image_base);
  for (const auto& s : h.sections) {
    EXPECT_TRUE(std::equal(file.begin() + s.raw_offset, file.begin() + s.raw_offset + s.raw_size,
                           at_home.begin() + s.virtual_address))
        << s.short_name();
    EXPECT_EQ(read_le(at_home, s.header_offset + 8, 4), static_cast<std::uint32_t>(h.image_base + s.virtual_address));
  }
  std::set<std::size_t> rewritten;  // ImageBase and the physical-address fields
  for (std::size_t i = 0; i < (pe32_plus ? 8u : 4u); ++i) rewritten.insert(h.image_base_offset + i);
  for (const auto& s : h.sections)
    for (std::size_t i = 0; i < 4; ++i) rewritten.insert(s.header_offset + 8 + i);
  for (std::size_t i = 0; i < h.size_of_headers; ++i)
    if (!rewritten.contains(i)) {
      ASSERT_EQ(at_home[i], file[i]) << "header byte " << i;
    }
  // Imports, in order, by name and by ordinal.
  RecordingBinder binder;
  Bytes bound = at_home;
  EXPECT_EQ(music::pe::bind_imports(bound, h, binder), "");
  ASSERT_EQ(binder.imports.size(), o.imports.size());
  for (std::size_t i = 0; i < o.imports.size(); ++i) {
    EXPECT_EQ(binder.imports[i].library, o.imports[i].library);
    EXPECT_EQ(binder.imports[i].entries, o.imports[i].entries) << o.imports[i].library;
  }
  EXPECT_FALSE(o.imports.empty());
  // Exports by name; a name in another case is none.
  ASSERT_FALSE(o.exports.empty());
  for (const auto& [export_name, rva] : o.exports) {
    EXPECT_EQ(music::pe::find_export(at_home, h, export_name), rva) << export_name;
    std::string upper = export_name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(music::pe::find_export(at_home, h, upper), 0u) << upper;
  }

  // Relocated elsewhere: exactly the places objdump lists change, each by the difference.
  const std::uint64_t base = h.image_base + 0x01230000;
  const std::uint64_t delta = base - h.image_base;
  Bytes moved(h.size_of_image, 0);
  music::pe::lay_out(file, h, moved, base);
  EXPECT_EQ(music::pe::relocate(moved, h, delta), "");
  const std::size_t width = pe32_plus ? 8 : 4;
  const std::string type = pe32_plus ? "DIR64" : "HIGHLOW";
  std::size_t relocated = 0;
  for (const auto& [rva, kind] : o.relocations) {
    if (kind == "ABSOLUTE") continue;
    EXPECT_EQ(kind, type);
    const std::uint64_t mask = pe32_plus ? ~0ull : 0xffffffffull;
    EXPECT_EQ(read_le(moved, rva, width), (read_le(at_home, rva, width) + delta) & mask) << "relocation at " << rva;
    for (std::size_t i = 0; i < width; ++i) rewritten.insert(rva + i);
    ++relocated;
  }
  EXPECT_GT(relocated, 0u);
  for (std::size_t i = h.size_of_headers; i < h.size_of_image; ++i)
    if (!rewritten.contains(i)) {
      ASSERT_EQ(moved[i], at_home[i]) << "byte " << i;
    }
}

TEST(PeImage, ThePe32ReaderLayoutAndHighlowRelocationsAgreeWithObjdump) {
  NEED_PE_FIXTURES();
  agrees_with_objdump("fixture32.dll", false);
}

TEST(PeImage, ThePe32PlusReaderLayoutAndDir64RelocationsAgreeWithObjdump) {
  NEED_PE_FIXTURES();
  agrees_with_objdump("fixture64.dll", true);
  agrees_with_objdump("tls_fixture.dll", true);
}

TEST(PeImage, TheRuntimesTlsDirectoryIsReadWithItsCallbacks) {
  NEED_PE_FIXTURES();
  agrees_with_objdump("runtime_fixture.dll", true);
  const Bytes file = file_bytes("runtime_fixture.dll");
  const auto h = *music::pe::read_headers(file).value;
  ASSERT_GT(h.directories[music::pe::directory_tls].size, 0u);
  Bytes mapped(h.size_of_image, 0);
  music::pe::lay_out(file, h, mapped, h.image_base);
  const auto callbacks = music::pe::tls_callbacks(mapped, h, h.image_base);
  ASSERT_TRUE(callbacks) << callbacks.error;
  ASSERT_FALSE(callbacks.value->empty());
  const music::pe::PageMap pages(h, 4096);
  for (const std::uint32_t c : *callbacks.value) EXPECT_TRUE(pages.executable(c)) << c;
}

// A damaged copy of a test library, and why the loader refuses it.
struct Damage {
  const char* name;
  const char* library;
  std::function<void(Bytes&, const FileMap&)> apply;
  const char* why;
  bool relocated = false;  // with its preferred base taken
};

std::uint32_t import_descriptor(const FileMap& m, int index) {
  return m.offset_of(m.directory(music::pe::directory_import).address) + 20 * index;
}

// Fills the relocation section's file bytes after its directory with a letter and ends the image
// there, so that whatever starts in that run is a text that reaches the image's end unterminated;
// returns the RVA of the run.
std::uint32_t unterminated_run(Bytes& b, const FileMap& m) {
  const auto& last = m.headers.sections.back();
  const auto relocations = m.directory(music::pe::directory_base_relocation);
  const std::uint32_t start = relocations.address + relocations.size;
  std::memset(b.data() + m.offset_of(start), 'A', last.virtual_address + last.raw_size - start);
  patch<std::uint32_t>(b, m.optional_header() + 56, last.virtual_address + last.raw_size);  // SizeOfImage
  return start;
}

TEST(PeImage, DamagedImagesAreRefusedWithTheirReasonAndLeaveNothingBehind) {
  NEED_PE_FIXTURES();
  const auto cut = [](std::size_t size) { return [size](Bytes& b, const FileMap&) { b.resize(size); }; };
  const auto pe = [](const FileMap& m) { return m.headers.pe_offset; };
  const Damage cases[] = {
      {"empty", "fixture64.dll", cut(0), "shorter than a DOS header"},
      {"cut inside the DOS header", "fixture64.dll", cut(63), "shorter than a DOS header"},
      {"no MZ", "fixture64.dll", [](Bytes& b, const FileMap&) { b[1] = 'X'; }, "not a DOS image"},
      {"PE header past the end", "fixture64.dll",
       [](Bytes& b, const FileMap&) { patch<std::uint32_t>(b, 60, static_cast<std::uint32_t>(b.size())); },
       "PE header outside the image"},
      {"cut inside the PE signature", "fixture64.dll", [&](Bytes& b, const FileMap& m) { b.resize(pe(m) + 2); },
       "PE header outside the image"},
      {"cut inside the COFF header", "fixture64.dll", [&](Bytes& b, const FileMap& m) { b.resize(pe(m) + 14); },
       "PE header outside the image"},
      {"no PE signature", "fixture64.dll", [&](Bytes& b, const FileMap& m) { b[pe(m) + 1] = 'Q'; }, "not a PE image"},
      {"cut inside the optional header", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { b.resize(pe(m) + 24 + 60); }, "optional header outside the image"},
      {"unknown optional header", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint16_t>(b, m.optional_header(), 0x107); },
       "unknown optional header"},
      {"optional header too short", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { patch<std::uint16_t>(b, pe(m) + 20, 100); }, "optional header too short"},
      {"directories past the optional header", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { patch<std::uint16_t>(b, pe(m) + 20, 112 + 8 * 15); },
       "data directories outside the optional header"},
      {"cut inside the section table", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { b.resize(m.headers.sections[2].header_offset + 10); },
       "section table outside the image"},
      {"too many sections", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { patch<std::uint16_t>(b, pe(m) + 6, 97); }, "too many sections"},
      {"cut after the section table", "fixture64.dll",
       [&](Bytes& b, const FileMap& m) { b.resize(m.headers.sections.back().header_offset + 40); },
       "headers outside the image"},
      {"SizeOfHeaders past SizeOfImage", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.optional_header() + 60, m.headers.size_of_image + 1);
       },
       "headers outside the image"},
      {"cut inside the last section", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { b.resize(m.headers.sections.back().raw_offset + 1); },
       "section outside the image"},
      {"section bytes past the end", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.headers.sections[0].header_offset + 20, 0xfffffe00);
       },
       "section outside the image"},
      {"SizeOfImage smaller than a section", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const auto& last = m.headers.sections.back();
         patch<std::uint32_t>(b, m.optional_header() + 56, last.virtual_address + 4);
       },
       "section past SizeOfImage"},
      {"section overlapping the headers", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.headers.sections[0].header_offset + 12, 0x100); },
       "section overlaps the headers"},
      {"SizeOfImage 0", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.optional_header() + 56, 0); },
       "SizeOfImage out of range"},
      {"SizeOfImage 4 GiB", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.optional_header() + 56, 0xfffff000); },
       "SizeOfImage out of range"},
      {"section alignment not a power of two", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.optional_header() + 32, 0x1001); },
       "section alignment not a power of two"},
      {"entry point past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.optional_header() + 16, m.headers.size_of_image); },
       "entry point outside the image"},
      {"entry point in data", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.optional_header() + 16, m.section(".rdata").virtual_address);
       },
       "the entry point is not executable"},
      {"import directory past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_import), m.headers.size_of_image - 8);
       },
       "import directory outside the image"},
      {"relocation directory past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_base_relocation) + 4, m.headers.size_of_image);
       },
       "relocation directory outside the image"},
      {"relocation block past its directory", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const auto d = m.directory(music::pe::directory_base_relocation);
         patch<std::uint32_t>(b, m.offset_of(d.address) + 4, d.size + 2);
       },
       "relocation block past its directory", true},
      {"relocation directory shorter than its block", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_base_relocation) + 4, 10);
       },
       "relocation block past its directory", true},
      {"relocation block too small", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.offset_of(m.directory(music::pe::directory_base_relocation).address) + 4, 4);
       },
       "relocation block too small", true},
      {"relocation of an unknown type", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const std::uint32_t first = m.offset_of(m.directory(music::pe::directory_base_relocation).address) + 8;
         patch<std::uint16_t>(b, first, static_cast<std::uint16_t>((peek<std::uint16_t>(b, first) & 0xfff) | 3 << 12));
       },
       "relocation type not supported", true},
      {"relocation outside the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.offset_of(m.directory(music::pe::directory_base_relocation).address),
                              m.headers.size_of_image - 4);
       },
       "relocation outside the image", true},
      {"import descriptors past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_import), m.headers.size_of_image - 12);
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_import) + 4, 12);
       },
       "import descriptor outside the image"},
      {"import library name unterminated", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, import_descriptor(m, 0) + 12, unterminated_run(b, m));
       },
       "import library name not terminated inside the image"},
      {"import name unterminated", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const std::uint32_t lookup = m.offset_of(peek<std::uint32_t>(b, import_descriptor(m, 0)));
         patch<std::uint64_t>(b, lookup, unterminated_run(b, m) - 2);
       },
       "import name not terminated inside the image"},
      {"import name past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint64_t>(b, m.offset_of(peek<std::uint32_t>(b, import_descriptor(m, 0))),
                              m.headers.size_of_image - 1);
       },
       "import name not terminated inside the image"},
      {"import lookup table past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, import_descriptor(m, 0), m.headers.size_of_image - 4);
       },
       "import lookup table outside the image"},
      {"import address table past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, import_descriptor(m, 0) + 16, m.headers.size_of_image - 4);
       },
       "import address table outside the image"},
      {"import ordinal out of range", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         for (std::uint32_t at = m.offset_of(peek<std::uint32_t>(b, import_descriptor(m, 1)));; at += 8)
           if (peek<std::uint64_t>(b, at) >> 63) return patch<std::uint64_t>(b, at, 1ull << 63 | 0xfffe);
       },
       "an import cannot be resolved"},
      {"import library unknown", "fixture64.dll",
       [](Bytes& b, const FileMap& m) { b[m.offset_of(peek<std::uint32_t>(b, import_descriptor(m, 1) + 12))] = 'g'; },
       "an import library cannot be loaded"},
      {"TLS directory too short", "tls_fixture.dll",
       [](Bytes& b, const FileMap& m) { patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_tls) + 4, 16); },
       "TLS directory too short"},
      {"TLS callback list past the image", "tls_fixture.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint64_t>(b, m.offset_of(m.directory(music::pe::directory_tls).address) + 24,
                              m.headers.image_base + m.headers.size_of_image);
       },
       "TLS callbacks outside the image"},
      {"TLS callback past the image", "tls_fixture.dll",
       [](Bytes& b, const FileMap& m) {
         const auto list = peek<std::uint64_t>(b, m.offset_of(m.directory(music::pe::directory_tls).address) + 24);
         patch<std::uint64_t>(b, m.offset_of(static_cast<std::uint32_t>(list - m.headers.image_base)), 0x7fff00000000);
       },
       "a TLS callback outside the image"},
      {"TLS callback in data", "tls_fixture.dll",
       [](Bytes& b, const FileMap& m) {
         const auto list = peek<std::uint64_t>(b, m.offset_of(m.directory(music::pe::directory_tls).address) + 24);
         patch<std::uint64_t>(b, m.offset_of(static_cast<std::uint32_t>(list - m.headers.image_base)),
                              m.headers.image_base + m.section(".rdata").virtual_address);
       },
       "a TLS callback is not executable"},
      {"a section over a discarded page", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         // .rdata made discardable: the section after it, given the same page, would need it back.
         const auto& rdata = m.section(".rdata");
         patch<std::uint32_t>(b, rdata.header_offset + 36, rdata.characteristics | music::pe::section_discardable);
         const auto& next = m.headers.sections[1 + (&rdata - m.headers.sections.data())];
         patch<std::uint32_t>(b, next.header_offset + 12, rdata.virtual_address + 0x100);
       },
       "a section shares a page with a discarded one"},
      {"exception directory past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_exception), m.headers.size_of_image - 4);
       },
       "exception directory outside the image"},
      {"exception directory not whole entries", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const auto d = m.directory(music::pe::directory_exception);
         patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_exception) + 4, d.size - 4);
       },
       "exception directory not whole entries"},
      {"function table entry past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.offset_of(m.directory(music::pe::directory_exception).address) + 4,
                              m.headers.size_of_image + 1);
       },
       "a function table entry outside the image"},
      {"function table entry's unwind data past the image", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         patch<std::uint32_t>(b, m.offset_of(m.directory(music::pe::directory_exception).address) + 8,
                              m.headers.size_of_image);
       },
       "a function table entry outside the image"},
      {"function table in a discarded section", "fixture64.dll",
       [](Bytes& b, const FileMap& m) {
         const auto& pdata = m.section(".pdata");
         patch<std::uint32_t>(b, pdata.header_offset + 36, pdata.characteristics | music::pe::section_discardable);
       },
       "the function table does not stay readable"},
      {"a 32-bit image", "fixture32.dll", [](Bytes&, const FileMap&) {}, "an image for another processor"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    Bytes image = file_bytes(d.library);
    const FileMap map(image);
    d.apply(image, map);
    CountingSystem system;
    std::optional<Occupy> taken;
    if (d.relocated) {
      taken.emplace(map.headers.image_base, map.headers.size_of_image);
      ASSERT_TRUE(taken->held());
    }
    events.clear();
    std::string_view why;
    ModulePtr module(music::load_pe_image(image, system, &why));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(why, d.why);
    EXPECT_TRUE(events.empty()) << "the entry point ran";
    EXPECT_EQ(system.reservations, 0);
    EXPECT_EQ(system.libraries, 0);
    EXPECT_TRUE(system.tables.empty());
  }
}

// module_export never fails loudly: damaged export tables give 0 for what they damage.
TEST(PeImage, DamagedExportsGiveNothingForWhatTheyDamage) {
  NEED_PE_FIXTURES();
  const Bytes original = file_bytes("fixture64.dll");
  const FileMap m(original);
  const std::uint32_t directory = m.offset_of(m.directory(music::pe::directory_export).address);
  const std::uint32_t functions = peek<std::uint32_t>(original, directory + 20);
  const std::uint32_t names = m.offset_of(peek<std::uint32_t>(original, directory + 32));
  const std::uint32_t ordinals = m.offset_of(peek<std::uint32_t>(original, directory + 36));
  const std::uint32_t addresses = m.offset_of(peek<std::uint32_t>(original, directory + 28));
  // Names are sorted: fixture_add is the first.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> apply;
    std::vector<const char*> gone, kept;
  };
  const Case cases[] = {
      {"export index out of range",
       [&](Bytes& b) { patch<std::uint16_t>(b, ordinals, static_cast<std::uint16_t>(functions)); },
       {"fixture_add"},
       {"fixture_apply", "fixture_imported"}},
      {"export address past the image",
       [&](Bytes& b) { patch<std::uint32_t>(b, addresses, m.headers.size_of_image); },
       {"fixture_add"},
       {"fixture_apply"}},
      {"export forwarded",
       [&](Bytes& b) { patch<std::uint32_t>(b, addresses, m.directory(music::pe::directory_export).address + 4); },
       {"fixture_add"},
       {"fixture_apply"}},
      {"export name past the image",
       [&](Bytes& b) { patch<std::uint32_t>(b, names, m.headers.size_of_image - 3); },
       {"fixture_add"},
       {"fixture_apply", "fixture_counter"}},
      {"no function at all",
       [&](Bytes& b) { patch<std::uint32_t>(b, directory + 20, 0); },
       {"fixture_add", "fixture_apply"},
       {}},
      {"name table past the image",
       [&](Bytes& b) { patch<std::uint32_t>(b, directory + 32, m.headers.size_of_image - 4); },
       {"fixture_add", "fixture_apply"},
       {}},
      {"export directory gone",
       [&](Bytes& b) { patch<std::uint32_t>(b, m.directory_entry(music::pe::directory_export) + 4, 0); },
       {"fixture_add"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = original;
    c.apply(image);
    CountingSystem system;
    std::string_view why;
    ModulePtr module(music::load_pe_image(image, system, &why));
    ASSERT_NE(module, nullptr) << why;
    for (const char* name : c.gone) EXPECT_EQ(music::module_export(module.get(), name), nullptr) << name;
    for (const char* name : c.kept) EXPECT_NE(music::module_export(module.get(), name), nullptr) << name;
  }
}

// The protection table, flag by flag.
TEST(PeImage, SectionFlagsGiveTheirProtections) {
  using music::PageAccess;
  using namespace music::pe;
  const std::pair<std::uint32_t, PageAccess> table[] = {
      {0, PageAccess::none},
      {section_write, PageAccess::write_copy},
      {section_read, PageAccess::read},
      {section_read | section_write, PageAccess::read_write},
      {section_execute, PageAccess::execute},
      {section_execute | section_write, PageAccess::execute_write_copy},
      {section_execute | section_read, PageAccess::execute_read},
      {section_execute | section_read | section_write, PageAccess::execute_read_write},
  };
  for (const auto& [flags, access] : table) {
    EXPECT_EQ(protection_of(flags).access, access) << flags;
    EXPECT_FALSE(protection_of(flags).no_cache);
    EXPECT_TRUE(protection_of(flags | section_not_cached).no_cache);
  }
  // Sizes: the file data; without it, the image-wide initialised or uninitialised size; a
  // discardable section is decommitted over its file data; nothing past SizeOfImage.
  Headers h;
  h.size_of_image = 0x8000;
  h.size_of_initialized_data = 0x3000;
  h.size_of_uninitialized_data = 0x2000;
  h.sections = {
      {{}, 0x10, 0x1000, 0x200, 0x400, section_read | section_execute, 0},
      {{}, 0x10, 0x2000, 0, 0, section_initialized_data | section_read, 0},
      {{}, 0x10, 0x3000, 0, 0, section_uninitialized_data | section_read | section_write, 0},
      {{}, 0x10, 0x4000, 0, 0, section_read, 0},
      {{}, 0x10, 0x5000, 0x200, 0x600, section_discardable | section_read, 0},
      {{}, 0x10, 0x7000, 0, 0, section_uninitialized_data | section_read, 0},
  };
  const auto a = section_accesses(h);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].size, 0x200u);
  EXPECT_EQ(a[1].size, 0x3000u);
  EXPECT_EQ(a[2].size, 0x2000u);
  EXPECT_EQ(a[3].address, 0x5000u);
  EXPECT_TRUE(a[3].discard);
  EXPECT_EQ(a[3].size, 0x200u);
  EXPECT_EQ(a[4].address, 0x7000u);
  EXPECT_EQ(a[4].size, 0x1000u) << "clipped at SizeOfImage";
}

}  // namespace
