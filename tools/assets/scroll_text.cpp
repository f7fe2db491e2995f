// The menu's scroll message, in our own words: 49 fragments, one a line, that join into one
// continuous text of 5,700 characters. Its shape is fixed by the scroller: 9 blanks in front
// (12 more are added when it is built), 22 blanks at the end, one plus sign (the one character
// without a glyph) at character 1,037, and 32 lower-case letters in the middle.
#include "asset_file.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr int fragment_count = 49;
// The total must lie between 49 * 102 = 4998 and 49 * 123 = 6027, or no cut into allowed lengths
// exists. At 5700 the average is a little over 116, which leaves room to move a cut either way.
constexpr std::size_t shortest = 102, longest = 123, total = 5700;

// Written as running text; the cuts into fragments are made below and fall where they fall.
constexpr std::array paragraphs = {
    "         ",
    "HELLO AND WELCOME TO PELNOX MENU DISK 24 !  YES, IT IS US AGAIN, RIGHT ON TIME FOR THE WEEKEND, WITH ANOTHER "
    "HANDFUL OF FRESHLY PACKED PROGRAMS FOR YOUR COLLECTION. ",
    "GRAB A DRINK, LEAN BACK AND ENJOY THE SHOW WHILE THE DRIVE COOLS DOWN...     ",
    "ON THIS DISK YOU WILL FIND 7 PROGRAMS, ALL TESTED ON A PLAIN MACHINE WITH HALF A MEG, ALL WORKING FROM THE MENU "
    "AND NOT ONE OF THEM NEEDS A SECOND DRIVE. ",
    "JUST WAIT FOR THE LOGO TO STOP WOBBLING AND THE REST IS EASY.     ",
    "THE CREDITS FOR THIS LITTLE SCREEN GO LIKE THIS:  CODE BY KORVID, GRAPHICS BY MIRABUX, THE BIG CHROME FONT BY "
    "SLENTHO, AND THE MUSIC BY THE ONE AND ONLY TAMSINE QUARLE, ",
    "WHO WROTE THIS TUNE IN ONE NIGHT WITH 3 VOICES, TWO CUPS OF COFFEE AND NO SLEEP AT ALL. TURN IT UP, PLEASE!!     ",
    "A FEW WORDS ABOUT THE MENU:  THE FOUR GLOBES DOWN THERE SPIN IN REAL TIME, THE LOGO UP TOP IS BENT LINE BY LINE "
    "THROUGH A WAVE TABLE, ",
    "AND THE BAND IN THE MIDDLE ROLLS ITS COLOURS BEHIND THE LETTERS. IT ALL RUNS IN ONE FRAME, 100 PERCENT - WE "
    "COUNTED THE RASTER TIME TWICE.     ",
    "MUSIC + CODE IN ONE SMALL PACKAGE, THAT IS WHAT A MENU SHOULD BE.     ",
    "HOW TO USE THIS DISK:  WHEN THE MENU HAS SHOWN YOU ENOUGH, PRESS ESCAPE TO LEAVE IT. THE SCREEN MODE WAS YOUR "
    "CHOICE AT THE START, F1 FOR THE FULL SCREEN OR F2 FOR A WINDOW, ",
    "SO IF YOU WANT THE OTHER ONE, JUST LOAD THE DISK AGAIN. NO JOYSTICK NEEDED, NO MOUSE NEEDED, NOT EVEN A SECOND "
    "HAND.     ",
    "OOPS, THE SHIFT KEY OF OUR OLD KEYBOARD JUST GAVE UP:  no shift in this text editor, so it is sad  ...  ",
    "ONE KICK LATER IT WORKS AGAIN. THE SCROLLER SHOWS EVERYTHING IN CAPITALS ANYWAY, SO NOBODY WILL EVER KNOW. "
    "(EXCEPT YOU, NOW.)     ",
    "AND NOW FOR THE GREETINGS, IN NO SPECIAL ORDER.  OUR BEST WISHES FLY OUT TO ",
    "THE GLIMMERTOADS (THANKS FOR THE BLANK DISKS), QUASMIRE (WHERE IS OUR LETTER?), ZENTROLLA, THE BRASK BROTHERS, "
    "OXWELDERS, JOLTIVAN CREW, ",
    "FRONDEL KREW (NICE INTRO ON YOUR LAST DISK!), DUSTWARBLE, MOKKAPLEX, SYNTHRAKE, THE VELVET QUOKKAS, NIBBLEFORGE, ",
    "HAZELBRUNT, ORBITAL PUDDING, TEAM WIXOMATIC, THE KILOBYTE KNIGHTS, ZORBULON, FUZZ AND JINGLE, CAPTAIN PIXELDROP, ",
    "THE MIDNIGHT COPPERS, YONDERBLIP, GRIMWALD AND HIS CAT, AND EVERYBODY WHO CAME TO THE COPY PARTY IN THE CELLAR "
    "LAST MONTH.     ",
    "A SPECIAL HELLO GOES TO THE POSTMAN, WHO CARRIES OUR PARCELS OF DISKS UP THE STAIRS EVERY WEEK WITHOUT ASKING "
    "WHAT IS INSIDE. HE IS A TRUE HERO!     ",
    "SOME NEWS FROM OUR HEADQUARTERS:  MIRABUX BOUGHT A NEW MONITOR, SO HIS GRAPHICS HAVE MORE COLOURS NOW. KORVID "
    "SWAPPED HIS OLD ASSEMBLER FOR A FASTER ONE ",
    "AND HAS NOT BEEN SEEN OUTSIDE SINCE. SLENTHO IS DRAWING A NEW FONT FOR THE NEXT DISK - EVEN BIGGER, EVEN SHINIER. "
    "WE ARE SCARED.     ",
    "IF YOU WANT TO SWAP DISKS WITH US, WRITE TO THE USUAL ADDRESS (YOU KNOW IT). ALWAYS ENCLOSE A RETURN STAMP AND A "
    "BLANK DISK, AND YOU WILL GET THE NEWEST MENUS BACK WITHIN A WEEK OR TWO. ",
    "NO LAMERS, NO CHAIN LETTERS, NO BROKEN DISKS PLEASE!     ",
    "A QUICK QUESTION FOR OUR READERS:  WHO STILL OWNS A WORKING PRINTER? WE NEED ONE FOR A TEST, AND OURS JUST COOKED "
    "ITSELF.     ",
    "MORE ABOUT THE TUNE:  TAMSINE SAYS IT IS CALLED - WHAT ELSE - MENU MADNESS, TAKE 2. IT LOOPS FOREVER, SO IF YOU "
    "KEEP THE MENU RUNNING ALL NIGHT, ",
    "IT WILL STILL BE PLAYING WHEN YOU WAKE UP. DON'T BLAME US, BLAME THE COMPOSER.     ",
    "TECHNICAL CORNER FOR THE CURIOUS:  THE BIG LETTERS YOU ARE READING ARE AS TALL AS A MATCHBOX, THE GLOBES HAVE A "
    "FULL TURN OF FRAMES EACH, ",
    "THE TITLE UP THERE FADES IN AND OUT ON ITS OWN, AND THE COLOUR BAND IS ONE GRADIENT DRAWN THREE TIMES OVER. "
    "NOTHING IS LOADED AFTER THE START, IT IS ALL IN MEMORY.     ",
    "KORVID WANTS US TO SAY THAT HE COULD HAVE ADDED TWICE AS MANY GLOBES, BUT THEN THERE WOULD BE NO ROOM LEFT FOR "
    "THE TEXT. WE BELIEVE HIM...     ",
    "TIME FOR A FEW PERSONAL WORDS.  MIRABUX SAYS HI TO HIS LITTLE SISTER, WHO COLOURED THE GLOBES WITH HIM. SLENTHO "
    "SAYS HI TO HIS GRANDMOTHER, ",
    "WHO STILL THINKS HE IS DOING HOMEWORK. TAMSINE SAYS HI TO EVERY MUSICIAN WHO EVER FIGHTS WITH A TINY LITTLE SOUND "
    "CHIP AT TWO IN THE MORNING.     ",
    "THE NEXT PELNOX DISK IS PLANNED FOR THE END OF THE MONTH, WITH A NEW MENU, NEW TUNES AND MAYBE EVEN A LITTLE GAME "
    "OF OUR OWN. KEEP YOUR EYES OPEN AND YOUR DRIVES CLEAN!     ",
    "THAT IS ALMOST ALL FROM US FOR TODAY. THANKS FOR READING ALL THE WAY TO THE END, YOU HAVE MORE PATIENCE THAN THE "
    "THREE OF US TOGETHER. ",
    "PRESS ESCAPE WHENEVER YOU LIKE, OR JUST STAY AND WATCH THE GLOBES ROLL BY.     ",
    "SIGNING OFF:  KORVID, MIRABUX, SLENTHO AND TAMSINE OF PELNOX, 24 HOURS A DAY AT YOUR SERVICE.  SEE YOU ON THE "
    "NEXT DISK!  KEEP ON SWAPPING, KEEP ON CODING, AND KEEP YOUR JOYSTICKS DRY!     ",
    "A LAST WORD FROM THE CODER:  IF YOU FIND A BUG IN THIS MENU, IT IS NOT A BUG, IT IS A FEATURE. AND IF YOU FIND A "
    "FEATURE, PLEASE TELL US WHERE IT IS.     ",
    "STILL HERE? THEN HERE IS A LITTLE STORY.  LAST WINTER THE HEATING IN OUR CELLAR BROKE DOWN, AND FOR TWO WEEKS THE "
    "ONLY WARM THING IN THE ROOM WAS THE POWER SUPPLY. ",
    "WE CODED IN GLOVES, WE DREW IN GLOVES, AND TAMSINE PLAYED THE KEYBOARD IN GLOVES, WHICH EXPLAINS A FEW OF THE "
    "NOTES IN THE LAST TUNE. ",
    "WHEN THE HEATING CAME BACK, NOBODY WANTED TO TAKE THE GLOVES OFF ANY MORE. SOME OF US STILL WEAR THEM, JUST FOR "
    "LUCK.     ",
    "AND ANOTHER ONE:  THE FIRST PELNOX MENU HAD ONLY ONE GLOBE, AND IT SPUN THE WRONG WAY. IT TOOK US 3 DISKS TO "
    "NOTICE, AND 4 MORE TO FIND OUT WHY. ",
    "TODAY WE HAVE FOUR OF THEM, AND THEY ALL SPIN THE RIGHT WAY - WE CHECKED. TWICE.     ",
    "HERE IS A TIP FOR EVERY YOUNG CODER OUT THERE:  SAVE YOUR WORK, THEN SAVE IT AGAIN ON A SECOND DISK. DISKS LIKE "
    "TO DIE THE NIGHT BEFORE A PARTY, ",
    "AND A SECOND COPY IN A DRAWER HAS SAVED US MORE THAN ONCE. ALSO, LABEL YOUR DISKS. A BOX OF 40 UNLABELLED DISKS "
    "IS NOT A COLLECTION, IT IS A PUZZLE!!     ",
    "THE TEXT STARTS AGAIN IN A MOMENT ...",
    "                      ",
};

// Cuts the text into the fixed number of fragments, each of an allowed length; a cut goes
// just after a blank near the average length when one is in reach, so lines stay readable.
std::array<std::string, fragment_count> cut(const std::string& text) {
  std::array<std::string, fragment_count> fragments;
  // Start of the text not yet cut. Before each round the rest holds at least 102 and at most 123
  // characters for every fragment still to come, and the limits below keep it so.
  std::size_t at = 0;
  for (int i = 0; i < fragment_count; ++i) {
    const std::size_t left = text.size() - at;
    // Fragments that follow this one: 48 in the first round, 0 in the last.
    const std::size_t after = static_cast<std::size_t>(fragment_count - 1 - i);
    std::size_t lo = shortest, hi = longest;
    // What remains after this cut must still fit the remaining fragments.
    if (left > after * longest) lo = std::max(lo, left - after * longest);
    // Taking too much now would starve the later fragments. With 210 characters left and one
    // fragment to follow, this one may take at most 210 - 102 = 108. In the first round 5700 is
    // above 48 * 102 + 123 = 5019, so the limit stays 123. The subtraction cannot wrap, because
    // the rest is at least 102 for each fragment, this one included.
    if (left < after * shortest + longest) hi = std::min(hi, left - after * shortest);
    // The last fragment takes whatever is left, which the earlier limits have kept within 102 to
    // 123.
    if (after == 0) lo = hi = left;
    // Reached only if the constants stop fitting together: a total of 6100 would need a first
    // fragment of at least 6100 - 48 * 123 = 196. The test has to come before std::clamp, whose
    // behaviour is undefined when the lower bound is above the upper one.
    if (lo > hi) throw std::logic_error("scroll text cannot be cut into fragments");
    // The average of the rest, rounded up: (5700 + 48) / 49 gives 117 in the first round. Working
    // it out again each time spreads the drift of earlier cuts over all the fragments still to
    // come.
    const std::size_t ideal = std::clamp<std::size_t>((left + after) / (after + 1), lo, hi);
    // Used as it stands when no blank is in range, and the cut then falls inside a word.
    std::size_t best = ideal;
    // Searches outwards from the average, the longer length first: 117, 118, 116, 119, 115 and so
    // on. Since the average lies between lo and hi, hi - lo steps are enough to reach both ends.
    for (std::size_t d = 0; d <= hi - lo; ++d) {
      // The character tested is the last one of the fragment, so the blank stays at its end and
      // the next fragment starts right after it.
      if (ideal + d <= hi && text[at + ideal + d - 1] == ' ') {
        best = ideal + d;
        break;
      }
      // Written as a sum because ideal - d is unsigned and could wrap below zero.
      if (ideal >= lo + d && text[at + ideal - d - 1] == ' ') {
        best = ideal - d;
        break;
      }
    }
    // Blanks are not trimmed at either end, so the fragments joined in order give back the text
    // exactly.
    fragments[static_cast<std::size_t>(i)] = text.substr(at, best);
    at += best;
  }
  return fragments;
}

}  // namespace

// Paragraph borders vanish in the joined text, so an edit to one paragraph can move every cut
// after it.
void add_scroll_text(AssetFiles& out) {
  std::string text;
  for (std::string_view p : paragraphs) text += p;
  // Checked before anything is added to the output. Only the length is tested here: text moved
  // from behind the plus sign to before it keeps the total but shifts the sign, so edits have to
  // keep that position themselves.
  if (text.size() != total) throw std::logic_error("scroll text is not 5,700 characters long");

  AssetFile file{"scroll_fragments.txt", {}};
  for (const std::string& fragment : cut(text)) {
    file.bytes.insert(file.bytes.end(), fragment.begin(), fragment.end());
    // The last fragment gets a line end too, so the file has 5700 + 49 = 5749 bytes. A reader must
    // drop only the line end, as blanks before it belong to the message.
    file.bytes.push_back('\n');
  }
  out.push_back(std::move(file));
}
