// The presentation layer's rules, driven through the headless backend: id stores, sprites, quads,
// images, 2D drawing, windows, pacing, keys, random numbers and sound effects.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>

#include "fixtures.h"
#include "present/headless_platform.h"
#include "present/layer.h"

using present::HeadlessPlatform;
using present::Layer;

namespace {

// The tests call the layer as a program would and then look at what came out: pixels of the back
// buffer, or the windows, cursor, clock and mixer that the headless platform records. Those on the
// shared fixture get a new platform and layer each, and open a screen first where sprites or
// drawing are involved, since without one sprites are refused. Cases that need a leaping clock, a
// sound output or two runs to compare build their own pair instead. Time is the platform's
// counter, so pacing and delays are measured on it and not on the real clock.
constexpr std::uint32_t flags = present::window_flag_borderless | present::window_flag_centre_screen | 2;
constexpr std::int32_t white = 0xFFFFFF;

// The layer is bound to the platform, so the platform must be declared first: members are built in
// this order and destroyed in reverse.
struct LayerTest : ::testing::Test {
  HeadlessPlatform platform;
  Layer layer{platform};

  // An ASSERT needs a function returning void, and on failure it leaves only this helper; the
  // calling test runs on. The window takes a fresh id, so explicit small ids stay free for the
  // tests.
  void open_screen(std::int32_t w = 64, std::int32_t h = 48) {
    const std::int32_t id =
        layer.open_window(present::fresh_id, present::position_default, present::position_default, w, h, "", flags);
    ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(id), 0, 0, w, h, 0, 0, 0, 1), 1);
  }
  // The top byte is not part of the colour, so it is masked off before comparing with 0xRRGGBB
  // values.
  std::uint32_t px(std::int32_t x, std::int32_t y) const { return layer.back_buffer().at(x, y) & 0xFFFFFF; }
};

TEST(IdStore, Rules) {
  present::IdStore<int> store;
  EXPECT_EQ(store.put(5, 1), 5);
  EXPECT_EQ(store.put(5, 2), 5);  // re-creating releases the old object
  EXPECT_EQ(*store.find(5), 2);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(store.find(6), nullptr);
  // Fresh ids never collide, not even with an explicit id taken from their own range.
  store.put(0x40000000, 3);
  // A set drops duplicates, so ten entries after ten puts mean ten different ids. The id
  // 0x40000000 was taken explicitly above and must be passed over.
  std::set<std::int32_t> ids;
  for (int i = 0; i < 10; ++i) ids.insert(store.put(present::fresh_id, i));
  EXPECT_EQ(ids.size(), 10u);
  EXPECT_FALSE(ids.contains(0x40000000));
  EXPECT_FALSE(ids.contains(5));
  EXPECT_EQ(*store.find(0x40000000), 3);
}

TEST_F(LayerTest, MissingIdsDoNothingAndReturnZero) {
  // With a screen open, the zeros below can only come from the unknown id 7, not from the lack of
  // a screen.
  open_screen();
  layer.show_sprite(7, 0, 0);
  layer.show_sprite_keyed(7, 0, 0);
  layer.show_quad(7, 0, 0, 255);
  layer.set_sprite_key_colour(7, white);
  EXPECT_EQ(layer.sprite_width(7), 0);
  EXPECT_EQ(layer.sprite_height(7), 0);
  EXPECT_EQ(layer.image_width(7), 0);
  EXPECT_EQ(layer.image_handle(7), 0);
  // The quad would be 1 and its sprite 7: it is the missing sprite that makes this fail. In the
  // grab below, 7 is likewise the source and 8 the new image.
  EXPECT_EQ(layer.create_quad(1, 7), 0);
  EXPECT_EQ(layer.grab_image(7, 8, 0, 0, 1, 1), 0);
  EXPECT_EQ(layer.resize_image(7, 2, 2, 0), 0);
  EXPECT_EQ(layer.window_handle(7), 0);
  EXPECT_EQ(layer.sprite_target(7), 0);
  EXPECT_EQ(layer.play_sound(7), 0);
  layer.close_window(7);
  for (auto p : layer.back_buffer().pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

TEST_F(LayerTest, NothingWithoutAScreen) {
  EXPECT_EQ(layer.load_sprite(1, fixtures::solid_bmp(2, 2, 0x123456)), 0);
  EXPECT_EQ(layer.create_sprite(1, 2, 2), 0);
  EXPECT_EQ(layer.screen_target(), 0);
  layer.clear_screen(white);
  // A flip still reports success without a screen, unlike the loads above.
  EXPECT_EQ(layer.flip_buffers(), 1);
  // Images need no screen.
  EXPECT_EQ(layer.load_image(1, fixtures::solid_bmp(2, 2, 0x123456)), 1);
}

TEST_F(LayerTest, BlackPaletteEntryIsTransparentOnlyWhenKeyed) {
  open_screen();
  // Two four-bit pixels, palette index 0 (black) and 1 (green), so one is in the key colour and
  // one is not.
  const auto bmp = fixtures::bmp(2, 1, 4, {0, 1}, {0x000000, 0x00FF00});
  ASSERT_EQ(layer.load_sprite(1, bmp, 1), 1);
  layer.clear_screen(present::rgb(0, 0, 255));
  layer.show_sprite_keyed(1, 0, 0);
  EXPECT_EQ(px(0, 0), 0x0000FFu);
  EXPECT_EQ(px(1, 0), 0x00FF00u);
  // The same sprite drawn unkeyed overwrites the blue with its black pixel: the key matters to the
  // keyed draw, not to the stored picture.
  layer.show_sprite(1, 0, 0);
  EXPECT_EQ(px(0, 0), 0x000000u);
}

TEST_F(LayerTest, FailedLoadLeavesIdEmpty) {
  open_screen();
  ASSERT_EQ(layer.load_sprite(1, fixtures::solid_bmp(2, 2, 0x123456)), 1);
  // The signature is right but the header breaks off after three bytes, so the load is refused
  // while reading.
  const std::vector<std::uint8_t> junk = {'B', 'M', 0};
  EXPECT_EQ(layer.load_sprite(1, junk), 0);
  // The earlier sprite was 2 wide. Getting 0 shows that a failed load also gives up what the id
  // held before; a failed grab, by contrast, keeps it.
  EXPECT_EQ(layer.sprite_width(1), 0);
  ASSERT_EQ(layer.load_image(2, fixtures::solid_bmp(2, 2, 0x123456)), 1);
  EXPECT_EQ(layer.load_image(2, junk), 0);
  EXPECT_EQ(layer.image_width(2), 0);
}

TEST_F(LayerTest, KeyColourOnGrabbedSprite) {
  // Black screen with a white box, grabbed and keyed on white: the black part is drawn and the
  // target shows through the box.
  open_screen(8, 4);
  ASSERT_EQ(layer.begin_drawing(layer.screen_target()), 1);
  // Width 2 from x = 2 fills columns 2 and 3, which is why the checks below look at 2 and 3 for
  // the box and at 0 and 4 for its neighbours.
  layer.draw_box(2, 0, 2, 4, white);
  layer.end_drawing();
  ASSERT_EQ(layer.grab_sprite(5, 0, 0, 8, 4, 1), 1);
  // The key is set after the pixels were grabbed, so it has to apply to pixels already in the
  // sprite.
  layer.set_sprite_key_colour(5, white);
  layer.clear_screen(present::rgb(255, 0, 0));
  layer.show_sprite_keyed(5, 0, 0);
  EXPECT_EQ(px(0, 0), 0x000000u);
  EXPECT_EQ(px(2, 1), 0xFF0000u);
  EXPECT_EQ(px(3, 3), 0xFF0000u);
  EXPECT_EQ(px(4, 0), 0x000000u);
}

TEST_F(LayerTest, GrabSpriteBoundsAndReuse) {
  open_screen(340, 120);
  ASSERT_EQ(layer.grab_sprite(200, 0, 0, 340, 120, 1), 1);
  // A key other than black is set here so that the later grab over this sprite has something to
  // put back.
  layer.set_sprite_key_colour(200, white);
  // From x = 1 the grab would end at column 341 of a 340-wide screen. It is refused whole, not
  // clipped; so are a negative origin and a width of 0.
  EXPECT_EQ(layer.grab_sprite(200, 1, 0, 340, 120, 1), 0);
  EXPECT_EQ(layer.grab_sprite(200, 0, -1, 10, 10, 1), 0);
  EXPECT_EQ(layer.grab_sprite(200, 0, 0, 0, 10, 1), 0);
  EXPECT_EQ(layer.sprite_width(200), 340);  // the old sprite stays

  // Grabbing over a same-size sprite reuses it and puts its key back to black.
  layer.clear_screen(white);
  ASSERT_EQ(layer.grab_sprite(200, 0, 0, 340, 120, 1), 1);
  layer.clear_screen(present::rgb(0, 0, 255));
  layer.show_sprite_keyed(200, 0, 0);
  // The grabbed picture is all white. Had the white key survived, nothing would be drawn and the
  // blue would show.
  EXPECT_EQ(px(0, 0), 0xFFFFFFu);
}

TEST_F(LayerTest, GrabSeesEverythingDrawnThisFrame) {
  open_screen(4, 4);
  ASSERT_EQ(layer.load_sprite(1, fixtures::solid_bmp(1, 1, 0x00FF00)), 1);
  layer.show_sprite(1, 1, 1);
  ASSERT_EQ(layer.begin_drawing(layer.screen_target()), 1);
  layer.draw_box(2, 2, 1, 1, white);
  layer.end_drawing();
  ASSERT_EQ(layer.grab_sprite(2, 0, 0, 4, 4, 0), 1);
  // Wipes the originals, so the green and white pixels checked below can only come from the
  // grabbed sprite.
  layer.clear_screen(0);
  layer.show_sprite(2, 0, 0);
  EXPECT_EQ(px(1, 1), 0x00FF00u);
  EXPECT_EQ(px(2, 2), 0xFFFFFFu);
}

TEST_F(LayerTest, KeyedSpriteAtLeftEdge) {
  open_screen(64, 4);
  ASSERT_EQ(layer.load_sprite(1, fixtures::solid_bmp(64, 4, 0x00FF00)), 1);
  // Only the sprite's last column, 63, lands on the screen, at column 0. One step further left, at
  // -64, nothing may be drawn.
  layer.show_sprite_keyed(1, -63, 0);
  EXPECT_EQ(px(0, 0), 0x00FF00u);
  EXPECT_EQ(px(1, 0), 0u);
  layer.clear_screen(0);
  layer.show_sprite_keyed(1, -64, 0);
  for (auto p : layer.back_buffer().pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

TEST_F(LayerTest, QuadsNeedQuadModeAndBlend) {
  open_screen(4, 1);
  const auto bmp = fixtures::bmp(2, 1, 24, {0xFFFFFF, 0x000000});
  ASSERT_EQ(layer.load_sprite(1, bmp, 1), 1);
  // This sprite was loaded in mode 1, not in quad mode, so no quad can be made from it though the
  // picture is the same.
  EXPECT_EQ(layer.create_quad(1, 1), 0);
  ASSERT_EQ(layer.load_sprite(2, bmp, present::sprite_mode_quad), 1);
  ASSERT_EQ(layer.create_quad(2, 2), 1);

  struct Case {
    std::int32_t alpha;
    std::uint32_t expect;
  };
  // At 128, white over the blue 0x80 gives (255*128 + 127)/255 = 0x80 for red and green, and
  // (255*128 + 128*127 + 127)/255 = 0xC0 for blue. The value 511 must draw like 255, and 0 must
  // leave the target as it was.
  for (const Case c : {Case{255, 0xFFFFFF}, Case{0, 0x000080}, Case{128, 0x8080C0}, Case{256 + 255, 0xFFFFFF}}) {
    SCOPED_TRACE(c.alpha);
    layer.clear_screen(present::rgb(0, 0, 128));
    layer.begin_quads();
    layer.show_quad(2, 0, 0, c.alpha);
    layer.end_quads();
    EXPECT_EQ(px(0, 0), c.expect);
    EXPECT_EQ(px(1, 0), 0x000080u);  // key-coloured: never drawn
  }
  // Alpha 255 equals a keyed sprite.
  layer.clear_screen(present::rgb(0, 0, 128));
  layer.show_sprite_keyed(2, 2, 0);
  // The quad goes to columns 0 and 1, the keyed sprite to 2 and 3, so the pairs can be compared
  // side by side. No begin_quads comes before it here, and it must show all the same.
  layer.show_quad(2, 0, 0, 255);
  EXPECT_EQ(px(0, 0), px(2, 0));
  EXPECT_EQ(px(1, 0), px(3, 0));
}

TEST_F(LayerTest, QuadNeverShowsAReleasedOrReplacedSprite) {
  open_screen(2, 1);
  ASSERT_EQ(layer.load_sprite(2, fixtures::solid_bmp(1, 1, 0xFFFFFF), present::sprite_mode_quad), 1);
  ASSERT_EQ(layer.create_quad(9, 2), 1);
  // Sprite 2 is replaced after quad 9 was made from it. The quad must then draw neither the old
  // white pixel nor the new green one.
  ASSERT_EQ(layer.load_sprite(2, fixtures::solid_bmp(1, 1, 0x00FF00), present::sprite_mode_quad), 1);
  layer.show_quad(9, 0, 0, 255);
  EXPECT_EQ(px(0, 0), 0u);
  layer.close_screen();
  // A new screen does not bring the old objects back: both the quad and sprite id 2 have to be
  // created again.
  open_screen(2, 1);
  layer.show_quad(9, 0, 0, 255);
  layer.show_sprite(2, 0, 0);
  EXPECT_EQ(px(0, 0), 0u);  // closing the screen released every sprite
}

TEST_F(LayerTest, DrawBoxSizes) {
  open_screen(200, 130);
  struct Case {
    const char* name;
    std::int32_t x, y, w, h;
    std::int32_t x0, y0, x1, y1;  // filled inclusive range, x1 < x0 for none
  };
  const Case cases[] = {
      {"grows upwards", 122, 120, 32, -50, 122, 70, 153, 119},
      {"height 0", 122, 120, 32, 0, 0, 0, -1, -1},
      {"width 0", 10, 10, 0, 5, 0, 0, -1, -1},
      {"grows left", 10, 10, -3, 2, 7, 10, 9, 11},
      {"one pixel", 5, 6, 1, 1, 5, 6, 5, 6},
      {"one pixel left/above", 5, 6, -1, -1, 4, 5, 4, 5},
      {"clipped", 190, 125, 50, 50, 190, 125, 199, 129},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer.clear_screen(0);
    ASSERT_EQ(layer.begin_drawing(layer.screen_target()), 1);
    layer.draw_box(c.x, c.y, c.w, c.h, white);
    layer.end_drawing();
    std::int32_t count = 0;
    for (std::int32_t y = 0; y < 130; ++y)
      for (std::int32_t x = 0; x < 200; ++x) {
        // Each pixel of the screen is checked, so a box that spills outside its range fails as
        // surely as one with a gap.
        const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        count += px(x, y) != 0;
        ASSERT_EQ(px(x, y) != 0, inside) << x << "," << y;
      }
    // For the box that grows upwards this is 32 * 50 = 1600 pixels; a case with x1 < x0 expects
    // none.
    EXPECT_EQ(count, c.x1 < c.x0 ? 0 : (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1));
  }
}

TEST_F(LayerTest, DrawingIntoASpriteFollowsItsKey) {
  open_screen(4, 1);
  ASSERT_EQ(layer.create_sprite(3, 4, 1), 1);  // all black: fully transparent keyed
  // The key is set before anything is drawn, so the white box below has to become transparent
  // although it arrives later.
  layer.set_sprite_key_colour(3, white);
  ASSERT_EQ(layer.begin_drawing(layer.sprite_target(3)), 1);
  layer.draw_box(0, 0, 2, 1, white);
  layer.draw_box(2, 0, 1, 1, present::rgb(0, 255, 0));
  layer.end_drawing();
  layer.clear_screen(present::rgb(255, 0, 0));
  layer.show_sprite_keyed(3, 0, 0);
  EXPECT_EQ(px(0, 0), 0xFF0000u);  // white = key: not drawn
  EXPECT_EQ(px(2, 0), 0x00FF00u);
  EXPECT_EQ(px(3, 0), 0x000000u);  // black is no longer the key
}

TEST_F(LayerTest, DrawingWithoutBeginDoesNothing) {
  open_screen(4, 1);
  // Target 0 is what screen_target gives without a screen; it is refused, so no drawing is under
  // way for the calls that follow.
  EXPECT_EQ(layer.begin_drawing(0), 0);
  layer.draw_box(0, 0, 4, 1, white);
  ASSERT_EQ(layer.load_image(1, fixtures::solid_bmp(4, 1, 0xFFFFFF)), 1);
  // The image and its handle are valid, which leaves the missing begin_drawing as the reason that
  // nothing appears.
  layer.draw_image(layer.image_handle(1), 0, 0);
  for (auto p : layer.back_buffer().pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

TEST_F(LayerTest, ImagesCutRescaleAndDraw) {
  open_screen(80, 80);
  // A 64-high strip with a marker row at y = 2, cut at y = 2 as the scroller does.
  std::vector<std::uint32_t> strip(100 * 64, 0x808080);
  for (std::int32_t x = 0; x < 100; ++x) strip[static_cast<std::size_t>(2 * 100 + x)] = 0xFF0000;
  ASSERT_EQ(layer.load_image(1000, fixtures::bmp(100, 64, 24, strip)), 1);
  // The piece starts at column 60 of a 100-wide strip, so its first 40 columns hold picture and
  // the other 13 lie past the edge. The marker row moves from y = 2 to y = 0.
  ASSERT_EQ(layer.grab_image(1000, 1, 60, 2, 53, 57), 1);
  EXPECT_EQ(layer.image_width(1), 53);
  EXPECT_EQ(layer.image_height(1), 57);
  ASSERT_EQ(layer.begin_drawing(layer.screen_target()), 1);
  layer.draw_image(layer.image_handle(1), 0, 0);
  layer.draw_image(0, 10, 10);
  layer.end_drawing();
  EXPECT_EQ(px(0, 0), 0xFF0000u);
  EXPECT_EQ(px(39, 1), 0x808080u);
  EXPECT_EQ(px(40, 1), 0x000000u);  // past the strip's right edge: black
  // Same size: untouched; the handle stays valid. Enlarged: new size, same flat colour inside.
  const std::int32_t handle = layer.image_handle(1);
  EXPECT_EQ(layer.resize_image(1, 53, 57, 0), 1);
  EXPECT_EQ(layer.image_handle(1), handle);
  EXPECT_EQ(layer.resize_image(1, 64, 64, 0), 1);
  EXPECT_EQ(layer.image_width(1), 64);
  EXPECT_EQ(layer.image_height(1), 64);
  // position_default as a width keeps the present one, 64, and only the height changes.
  EXPECT_EQ(layer.resize_image(1, present::position_default, 70, 0), 1);
  EXPECT_EQ(layer.image_width(1), 64);
  // Grabbing an image over itself.
  ASSERT_EQ(layer.grab_image(1, 1, 0, 0, 8, 8), 1);
  EXPECT_EQ(layer.image_width(1), 8);
  // A replaced image's old handle draws nothing.
  ASSERT_EQ(layer.load_image(1, fixtures::solid_bmp(2, 2, 0xFFFFFF)), 1);
  layer.clear_screen(0);
  ASSERT_EQ(layer.begin_drawing(layer.screen_target()), 1);
  // The handle was taken before the id was loaded again. It must not reach the new white image, or
  // the pixel below would be white.
  layer.draw_image(handle, 0, 0);
  layer.end_drawing();
  EXPECT_EQ(px(0, 0), 0u);
}

TEST_F(LayerTest, WindowsAreCentredOnThePrimaryDisplay) {
  platform.set_displays({{0, 0, 1920, 1080, 32, 60}});
  layer.examine_desktops();
  const std::int32_t id =
      layer.open_window(present::fresh_id, present::position_default, present::position_default, 340, 120, "", flags);
  // With fresh_id the call returns the new id, from 0x40000000 up. With an explicit id, as in the
  // next call, it returns the window's handle instead.
  EXPECT_GE(id, 0x40000000);
  EXPECT_NE(layer.window_handle(id), 0);
  const std::int32_t handle = layer.open_window(1, 0, 0, 640, 480, "", flags);
  EXPECT_EQ(handle, layer.window_handle(1));
  ASSERT_EQ(platform.windows().size(), 2u);
  const auto& chooser = platform.windows()[0].request;
  // Centred means half the space left over: (1920 - 340) / 2 = 790 across and (1080 - 120) / 2 =
  // 480 down.
  EXPECT_EQ(chooser.x, 790);
  EXPECT_EQ(chooser.y, 480);
  EXPECT_TRUE(chooser.borderless);
  // The position 0, 0 given for this window yields to the centring flag: (1920 - 640) / 2 = 640
  // and (1080 - 480) / 2 = 300.
  EXPECT_EQ(platform.windows()[1].request.x, 640);
  EXPECT_EQ(platform.windows()[1].request.y, 300);

  // Narrower display than the window: as wide as the display, from x = 0.
  platform.set_displays({{0, 0, 600, 400, 32, 60}});
  layer.examine_desktops();
  layer.open_window(2, 0, 0, 640, 480, "", flags);
  const auto& narrow = platform.windows().back().request;
  EXPECT_EQ(narrow.x, 0);
  EXPECT_EQ(narrow.width, 600);
  EXPECT_EQ(narrow.height, 400);

  layer.set_window_topmost(id, 1);
  EXPECT_TRUE(platform.windows()[0].topmost);
  layer.close_window(id);
  EXPECT_EQ(layer.window_handle(id), 0);
  // The platform keeps a closed window in its list and marks it, so index 0 still means the first
  // window here.
  EXPECT_FALSE(platform.windows()[0].open);
}

TEST_F(LayerTest, Desktops) {
  // Each entry gives position, size, depth and refresh rate. The first has the two values that
  // need translating, depth 24 and rate 1; the second is to pass its rate through.
  platform.set_displays({{0, 0, 800, 600, 24, 1}, {800, 0, 800, 600, 16, 75}});
  EXPECT_EQ(layer.examine_desktops(), 2);
  EXPECT_EQ(layer.desktop_depth(0), 32);        // 24-bit X11 visuals are 8:8:8 in 32-bit words
  EXPECT_EQ(layer.desktop_refresh_rate(0), 0);  // "hardware default"
  EXPECT_EQ(layer.desktop_refresh_rate(1), 75);
  // An index past the end or below zero gives 0, not the values of a neighbouring display.
  EXPECT_EQ(layer.desktop_depth(5), 0);
  EXPECT_EQ(layer.desktop_depth(-1), 0);
}

TEST_F(LayerTest, FullScreenDepthsAndCursor) {
  // Depth 24 is refused here, and the refusal must leave nothing half done: no screen open and the
  // cursor still visible.
  EXPECT_EQ(layer.open_full_screen(640, 480, 24, "", 1, 60), 0);
  EXPECT_FALSE(layer.screen_open());
  EXPECT_TRUE(platform.cursor_visible());
  // A refresh rate of -1 is accepted, and opening hides the cursor until close_screen brings it
  // back.
  EXPECT_EQ(layer.open_full_screen(640, 480, 32, "", 1, -1), 1);
  EXPECT_FALSE(platform.cursor_visible());
  EXPECT_TRUE(platform.windows().back().fullscreen);
  layer.close_screen();
  EXPECT_TRUE(platform.cursor_visible());
  EXPECT_FALSE(platform.canvas_open());
}

TEST_F(LayerTest, ClosingTheWindowBeforeTheScreen) {
  open_screen();
  // The first fresh id of a new layer, which open_screen gave its window. The screen's window thus
  // goes first, and close_screen must still finish properly.
  layer.close_window(0x40000000);
  layer.close_screen();
  EXPECT_FALSE(layer.screen_open());
}

TEST_F(LayerTest, CloseRequestsAreEventsOnly) {
  EXPECT_EQ(layer.poll_window_event(), 0);
  open_screen();
  platform.request_close();
  // Polling takes the event, so the second poll gives 0. Neither the screen nor the window closes
  // by itself; that is left to the caller.
  EXPECT_NE(layer.poll_window_event(), 0);
  EXPECT_EQ(layer.poll_window_event(), 0);
  EXPECT_TRUE(layer.screen_open());
  EXPECT_TRUE(platform.windows()[0].open);
}

TEST_F(LayerTest, KeyPressesAreLatchedUntilAsked) {
  open_screen();
  platform.begin_phase("test");
  platform.press_key("test", 1, present::key_escape);
  EXPECT_FALSE(layer.key_pressed(present::key_escape));
  layer.flip_buffers();  // frame 1: key goes down
  layer.flip_buffers();  // frame 2: and up again before anyone asked
  // The key is already up again, yet the press is reported. Asking also clears it, so the same
  // question gives false right after.
  EXPECT_TRUE(layer.key_pressed(present::key_escape));
  EXPECT_FALSE(layer.key_pressed(present::key_escape));
  EXPECT_FALSE(layer.key_pressed(present::key_f1));
}

// The clear is done only where it shows: rows an opaque picture covers edge to edge skip it, and
// every other draw, grab and present sees the cleared rows. Each case draws after a clear to grey
// and must give the same picture as the clear done at once (a grey fill, then the same draws).
TEST(DeferredClear, GivesThePictureOfAClearDoneAtOnce) {
  constexpr std::uint32_t grey = 0x404040;
  struct Case {
    const char* what;
    std::function<void(Layer&)> draw;
  };
  // Sprite 1 is 8 wide like the screen: at x = 0 it covers its rows, at x = -1 it leaves column 7
  // to the clear. Sprite 2 is 10 wide, so at x = -1 it still covers columns 0 to 7. Sprite 3
  // alternates black and red, so a keyed draw shows grey in every other column.
  const Case cases[] = {
      {"a full-width opaque picture over some rows", [](Layer& l) { l.show_sprite(1, 0, 3); }},
      {"one hanging over both edges", [](Layer& l) { l.show_sprite(2, -1, 5); }},
      {"one short of the right edge", [](Layer& l) { l.show_sprite(1, -1, 5); }},
      {"a keyed picture", [](Layer& l) { l.show_sprite_keyed(3, 0, 2); }},
      {"a quad",
       [](Layer& l) {
         l.begin_quads();
         l.show_quad(3, 1, 1, 128);
       }},
      {"a grab of cleared rows shown again",
       [](Layer& l) {
         l.show_sprite(1, 0, 0);
         // Sprite 1 covers rows 0 and 1 only. The grab takes all eight, so the other six must
         // already hold the grey when they are copied.
         l.grab_sprite(9, 0, 0, 8, 8, 0);
         l.show_sprite(9, 0, 0);
       }},
      {"boxes and an image on the screen",
       [](Layer& l) {
         l.begin_drawing(l.screen_target());
         l.draw_box(0, 6, 8, 1, present::rgb(1, 2, 3));
         l.draw_box(2, 0, 3, 3, present::rgb(4, 5, 6));
         l.draw_image(l.image_handle(1), 0, 4);
         l.end_drawing();
       }},
      {"a second clear after drawing",
       [](Layer& l) {
         l.show_sprite(1, 0, 0);
         l.clear_screen(present::rgb(9, 9, 9));
         l.show_sprite_keyed(3, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Index 0 gets the run with the clear, index 1 the one with the grey picture. They are copies,
    // so they outlast the layer of each run.
    std::array<present::Surface, 2> pictures;
    for (const bool at_once : {false, true}) {
      HeadlessPlatform platform;
      Layer layer(platform);
      const std::int32_t id =
          layer.open_window(present::fresh_id, present::position_default, present::position_default, 8, 8, "", flags);
      ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(id), 0, 0, 8, 8, 0, 0, 0, 1), 1);
      ASSERT_EQ(layer.load_sprite(1, fixtures::solid_bmp(8, 2, 0x00FF00), present::sprite_mode_quad), 1);
      ASSERT_EQ(layer.load_sprite(2, fixtures::solid_bmp(10, 2, 0x0000FF)), 1);
      ASSERT_EQ(layer.load_sprite(3, fixtures::bmp(8, 1, 4, {0, 1, 0, 1, 0, 1, 0, 1}, {0x000000, 0xFF0000}),
                                  present::sprite_mode_quad),
                1);
      ASSERT_EQ(layer.create_quad(3, 3), 1);
      ASSERT_EQ(layer.load_image(1, fixtures::solid_bmp(8, 1, 0x00FFFF)), 1);
      // Fills the screen with a colour that is not the test grey and presents it, so a row that
      // wrongly misses its clear differs from the expected picture.
      layer.clear_screen(present::rgb(1, 1, 1));
      layer.flip_buffers();
      if (at_once) {
        // A picture of the whole screen drawn opaque puts the grey there at once.
        ASSERT_EQ(layer.load_sprite(8, fixtures::solid_bmp(8, 8, grey)), 1);
        layer.show_sprite(8, 0, 0);
      } else {
        layer.clear_screen(present::rgb(0x40, 0x40, 0x40));
      }
      c.draw(layer);
      // The flip comes before the picture is taken, so that rows no draw has touched have received
      // their clear too.
      layer.flip_buffers();
      pictures[at_once ? 1 : 0] = layer.back_buffer();
    }
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(pictures[0].at(x, y) & 0xFFFFFF, pictures[1].at(x, y) & 0xFFFFFF) << x << "," << y;
  }
}

TEST(FramePacing, Rule) {
  present::FramePacing p;
  EXPECT_FALSE(p.waits(0, false));  // rate 0: no pacing
  p.set_rate(60, 1'000'000'000);
  // The period is that of one frame per second more than asked: 1,000,000,000 / 61 = 16,393,442
  // ticks for a rate of 60.
  EXPECT_EQ(p.frame_period, 1'000'000'000 / 61);
  EXPECT_EQ(p.last_flip_time, 0u);
  // The arguments are the display's refresh rate and whether vsync is confirmed. Only a confirmed
  // vsync at the wanted rate makes the wait needless; an unknown rate, 0, does not count as a
  // match.
  EXPECT_TRUE(p.waits(75, true));
  EXPECT_TRUE(p.waits(144, true));
  EXPECT_FALSE(p.waits(60, true));  // the vertical blank paces
  EXPECT_TRUE(p.waits(60, false));  // unless vsync cannot be confirmed
  EXPECT_TRUE(p.waits(0, true));
  // The divisor is the rate plus one, so -1 would make it 0. The result must be pacing switched
  // off, as with rate 0.
  p.set_rate(-1, 1'000'000'000);  // would divide by zero
  EXPECT_FALSE(p.waits(0, false));
  p.set_rate(0, 1'000'000'000);
  EXPECT_FALSE(p.waits(0, false));
}

TEST_F(LayerTest, FlipsArePacedAtLeastOnePeriodApart) {
  open_screen();
  ASSERT_EQ(layer.set_frame_rate(60), 1);
  const std::uint64_t period = HeadlessPlatform::frequency / 61;
  const std::uint64_t start = platform.now();
  layer.flip_buffers();  // the first flip after setting the rate does not wait
  // Some time does pass, because reading the headless clock moves it on, so the limit is a
  // hundredth of a period and not zero.
  EXPECT_LT(platform.now() - start, period / 100);
  std::uint64_t last = platform.now();
  for (int i = 0; i < 5; ++i) {
    layer.flip_buffers();
    // Measured from after one flip to after the next, each gap has to be longer than the full
    // period.
    EXPECT_GT(platform.now() - last, period);
    last = platform.now();
  }
}

// The counter may leap: forward by the time a machine slept, or back when a clock is set back.
// Either way the frame after the leap waits at most one period, and the frames after it are one
// period apart again: no burst of frames catching up, no freeze until the clock catches up.
TEST(FramePacingClock, LeapsNeitherBurstNorFreeze) {
  constexpr std::uint64_t period = HeadlessPlatform::frequency / 61;
  constexpr std::uint64_t slack = period / 100;  // the headless clock's own reads
  struct Case {
    const char* what;
    std::int64_t leap;  // counter ticks, nanoseconds
  };
  const Case cases[] = {
      {"forward an hour (resumed)", 3'600'000'000'000},
      {"forward two periods (a slow frame: the deadline has passed)", 2 * static_cast<std::int64_t>(period)},
      {"back an hour", -3'600'000'000'000},
      {"back half a period", -static_cast<std::int64_t>(period / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPlatform platform;
    // Starts two hours in, so that going back an hour still leaves a positive count.
    platform.set_clock(7'200'000'000'000);
    Layer layer(platform);
    const std::int32_t id =
        layer.open_window(present::fresh_id, present::position_default, present::position_default, 8, 8, "", flags);
    ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(id), 0, 0, 8, 8, 0, 0, 0, 1), 1);
    ASSERT_EQ(layer.set_frame_rate(60), 1);
    layer.flip_buffers();
    // The first flip after set_frame_rate is not paced. The second is, and so leaves a regular
    // deadline one period ahead for the leap to disturb.
    layer.flip_buffers();
    // A negative leap becomes a huge unsigned number, and the addition wraps modulo 2^64, which
    // comes to subtracting it.
    platform.set_clock(platform.now() + static_cast<std::uint64_t>(c.leap));
    const std::uint64_t before = platform.now();
    layer.flip_buffers();
    if (c.leap > 0)
      EXPECT_LT(platform.now() - before, slack);  // past the deadline: no wait at all
    else
      EXPECT_LT(platform.now() - before, period + slack);
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t last = platform.now();
      layer.flip_buffers();
      // The lower bound rules out a burst of catch-up frames, the upper one a freeze.
      EXPECT_GT(platform.now() - last, period);
      EXPECT_LT(platform.now() - last, period + slack);
    }
  }
}

TEST(Random, RangeMapping) {
  using R = present::RandomSource;
  EXPECT_EQ(R::map_to_range(0xFFFFFFFFu, 0), 0);
  // The largest word has to give the top of the range, which is inclusive. Scaling does that, as
  // (word * 30) >> 32 is 29, whereas the remainder of a division by 30 would be 15.
  EXPECT_EQ(R::map_to_range(0xFFFFFFFFu, 29), 29);
  EXPECT_EQ(R::map_to_range(0, 29), 0);
  EXPECT_EQ(R::map_to_range(0x12345678u, -1), 0x12345678);  // max + 1 wraps to 0: the raw word
  HeadlessPlatform platform;
  Layer layer(platform);
  std::set<std::int32_t> seen;
  for (int i = 0; i < 3000; ++i) {
    const std::int32_t r = layer.random_int(29);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 29);
    seen.insert(r);
    ASSERT_EQ(layer.random_int(0), 0);
  }
  // All of 0 to 29 turned up. With 3,000 draws, about 100 for each value, missing one by chance is
  // practically impossible.
  EXPECT_EQ(seen.size(), 30u);
}

TEST(SoundEffects, SilentWithoutAnOutput) {
  HeadlessPlatform platform;
  Layer layer(platform);
  // The platform offers no sound output unless told to, so this fails, and then even a well-formed
  // sound is refused.
  EXPECT_EQ(layer.init_sound(), 0);
  EXPECT_EQ(layer.load_sound(1, fixtures::wav({200, 200})), 0);
  EXPECT_EQ(layer.play_sound(1), 0);
}

TEST(SoundEffects, PlayRestartsTheOneVoice) {
  HeadlessPlatform platform;
  platform.set_audio_available(true);
  Layer layer(platform);
  ASSERT_EQ(layer.init_sound(), 1);
  EXPECT_EQ(layer.load_sound(1, {}), 0);
  ASSERT_EQ(layer.load_sound(1, fixtures::wav({192, 192, 192, 192, 64, 64, 64, 64})), 1);
  ASSERT_EQ(layer.load_sound(2, fixtures::wav({160, 160})), 1);
  std::vector<std::uint8_t> odd = fixtures::wav({1});
  // Byte 12 is the first letter of the "fmt " tag, so the first chunk is no longer the format
  // chunk and the load must fail.
  odd[12] = 'X';  // format chunk not first
  EXPECT_EQ(layer.load_sound(3, odd), 0);

  present::SoundMixer& mixer = *platform.mixer();
  std::array<std::int16_t, 3> out{};
  EXPECT_EQ(layer.play_sound(1), 1);
  mixer.mix(out);
  // Eight-bit samples are unsigned around 128: 192 becomes (192 - 128) * 256 = 64 * 256, and 64
  // becomes -64 * 256.
  EXPECT_EQ(out[2], 64 * 256);
  EXPECT_EQ(layer.play_sound(1), 1);  // restart: the beginning again, once
  EXPECT_EQ(layer.play_sound(2), 1);  // another sound mixes in
  mixer.mix(out);
  // Sound 1 is heard once, from its start, plus 160 of sound 2 as 32 * 256. A second voice for
  // sound 1 would add another 64 * 256.
  EXPECT_EQ(out[0], 64 * 256 + 32 * 256);
  // Sound 2 has only two samples, so by the third one sound 1 is alone again.
  EXPECT_EQ(out[2], 64 * 256);
  std::array<std::int16_t, 10> tail{};
  mixer.mix(tail);
  // Three samples of sound 1 were used since its restart. The fourth comes here, its four negative
  // ones fill tail[1] to tail[4], and from tail[5] on there is nothing left.
  EXPECT_EQ(tail[0], 64 * 256);
  EXPECT_EQ(tail[1], -64 * 256);
  EXPECT_EQ(tail[5], 0);  // ended: silence, voice gone
  EXPECT_FALSE(mixer.playing(1));
}

}  // namespace

namespace {

TEST(Ticks, WrapAndAdvanceWithWaits) {
  HeadlessPlatform platform;
  Layer layer(platform);
  // 5 ms before the 32-bit millisecond tick wraps.
  platform.set_clock((std::uint64_t{1} << 32) * 1'000'000 - 5'000'000);
  const std::uint32_t start = layer.tick_count();
  layer.delay_ms(400);
  const std::uint32_t now = layer.tick_count();
  EXPECT_LT(now, start);  // wrapped
  // Unsigned subtraction is modulo 2^32, so the difference is right across the wrap: 395 -
  // 4,294,967,291 gives 400. The one extra tick allowed covers the time that reading the clock
  // takes.
  const std::uint32_t elapsed = now - start;
  EXPECT_GE(elapsed, 400u);
  EXPECT_LE(elapsed, 401u);
}

}  // namespace
