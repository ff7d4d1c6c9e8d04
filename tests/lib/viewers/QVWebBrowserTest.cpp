/*
 * Exercises the pure functions behind the web view: an option set becomes a 32-bit mask or a group
 * of engine switches, a zoom level becomes a factor, and a URL is judged loadable or turned into a
 * local path. The tests pass literal values straight to free functions and create no browser. They
 * share no state, so they can run in any order.
 */
#include "lib/viewers/QVWebBrowser.h"

#include <gtest/gtest.h>

using namespace zy;

namespace {

using O = TDownloadControlOption;

TEST(QVWebBrowserTest, OptionsGiveThePublishedFlags) {
  EXPECT_EQ(DownloadControlMask({}), 0u);
  EXPECT_EQ(DownloadControlMask({O::dclImages, O::dclVideos}), 0x30u);
  // Flags are ORed, not added: 0x10 given twice stays 0x10, whereas a sum would give 0x20, the bit
  // that videos add in the line above.
  EXPECT_EQ(DownloadControlMask({O::dclImages, O::dclImages}), 0x10u);
  // Sixteen options fill sixteen bits, 4 to 18 and bit 31, so no two may share one. The top bit
  // needs the unsigned type.
  const uint32_t all = DownloadControlMask(
      {O::dclImages, O::dclVideos, O::dclBgSounds, O::dclNoScripts, O::dclNoJava,
       O::dclNoRunActiveX, O::dclNoDownloadActiveX, O::dclDownloadOnly, O::dclNoFrameDownload,
       O::dclResynchronize, O::dclPragmaNoCache, O::dclNoBehaviors, O::dclNoMetaCharset,
       O::dclUrlEncodingDisableUTF8, O::dclUrlEncodingEnableUTF8, O::dclOfflineIfNotConnected});
  EXPECT_EQ(all, 0x8007FFF0u);
}

TEST(QVWebBrowserTest, OptionsMapOntoTheEngine) {
  struct Case {
    // The rows fill this by position and all six values are bool, so reordering the struct's
    // fields would still compile but change what each row means.
    const char *what;
    TDownloadControlOptions options;
    TBrowserEngineSettings want; // images, media, scripts, plugins, frames, noCache
  };
  // An empty set is a case of its own, with pictures and media on and plugins off. Once any option
  // is present, pictures and media are off unless named and plugins are on unless refused, which
  // is why the last row differs from the first although its option maps to nothing.
  const Case cases[] = {
      {"none: the engine's defaults", {}, {true, true, true, false, true, false}},
      {"pictures", {O::dclImages}, {true, false, true, true, true, false}},
      {"videos only", {O::dclVideos}, {false, true, true, true, true, false}},
      {"background sounds", {O::dclBgSounds}, {false, true, true, true, true, false}},
      {"no scripts", {O::dclImages, O::dclNoScripts}, {true, false, false, true, true, false}},
      {"download only", {O::dclDownloadOnly}, {false, false, false, false, true, false}},
      {"no Java", {O::dclNoJava}, {false, false, true, false, true, false}},
      {"no ActiveX", {O::dclNoRunActiveX}, {false, false, true, false, true, false}},
      {"no ActiveX download", {O::dclNoDownloadActiveX}, {false, false, true, false, true, false}},
      {"no frames", {O::dclImages, O::dclNoFrameDownload}, {true, false, true, true, false, false}},
      {"resynchronize", {O::dclResynchronize}, {false, false, true, true, true, true}},
      {"no cache", {O::dclPragmaNoCache}, {false, false, true, true, true, true}},
      {"no engine counterpart", {O::dclNoMetaCharset}, {false, false, true, true, true, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EngineSettingsFor(c.options), c.want);
  }
}

TEST(QVWebBrowserTest, ZoomLevelsAreClamped) {
  EXPECT_DOUBLE_EQ(ZoomFactorForLevel(2), 1.0);
  // Strict inequality at both ends proves that 0 and 4 are distinct levels, so clamping to a
  // narrower range such as 1 to 3 would fail here.
  EXPECT_LT(ZoomFactorForLevel(0), ZoomFactorForLevel(1));
  EXPECT_LT(ZoomFactorForLevel(3), ZoomFactorForLevel(4));
  EXPECT_DOUBLE_EQ(ZoomFactorForLevel(-3), ZoomFactorForLevel(0));
  EXPECT_DOUBLE_EQ(ZoomFactorForLevel(9), ZoomFactorForLevel(4));
}

// An internet shortcut names a web page or a file the desktop would show;
// every other scheme, and a file that would run, is refused.
TEST(QVWebBrowserTest, OnlyWebPagesAndShownFilesAreNavigated) {
  const struct {
    const char *address;
    bool navigated;
  } cases[] = {
      {"http://example.invalid/", true},
      {"HTTPS://example.invalid/a?b#c", true},
      {"file:///tmp/page.html", true},
      {"javascript:fetch('/stolen')", false},
      {"JavaScript:alert(1)", false},
      {"vbscript:msgbox(1)", false},
      {"data:text/html,<script>1</script>", false},
      {"blob:http://example.invalid/uuid", false},
      {"about:blank", false},
      {"ftp://example.invalid/", false},
      {"mailto:x@example.invalid", false},
      {"some-scheme://x/SECRET", false},
      {"file://localhost/tmp/page.html", true},
      {"file://LOCALHOST/tmp/page.html", true},
      {"file://elsewhere.invalid/tmp/page.html", false}, // another path than it seems
      {"file:///tmp/run.desktop", false},
      {"file://localhost/tmp/run.desktop", false},
      {"file:///tmp/setup.BAT", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsNavigableAddress(QUrl(QString::fromLatin1(c.address))), c.navigated);
  }
  // The path comes back percent-decoded, without host, query or fragment.
  EXPECT_EQ(ShownFilePath(QUrl("file://localhost/a%20b/c.svg?x#y")), "/a b/c.svg");
  EXPECT_EQ(ShownFilePath(QUrl("file:///a/c.svg")), "/a/c.svg");
  // An empty string means there is no local file to show.
  EXPECT_TRUE(ShownFilePath(QUrl("file://elsewhere.invalid/a/c.svg")).isEmpty());
  EXPECT_TRUE(ShownFilePath(QUrl("https://example.invalid/a/c.svg")).isEmpty());
  EXPECT_TRUE(IsWebAddress(QUrl("https://example.invalid/")));
  // A local page is navigable yet not a web address, so the two checks are not interchangeable.
  EXPECT_FALSE(IsWebAddress(QUrl("file:///tmp/page.html")));
}

} // namespace
