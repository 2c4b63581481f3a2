#include "loginitem/DesktopEntry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

namespace duskwarden::desktopentry {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntryExec, QuotesOnlyWhatTheRulesRequire) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/duskwarden", "/usr/bin/duskwarden"},
      {"/opt/My App/run", "\"/opt/My App/run\""},
      {"/opt/tab\there", "\"/opt/tab\there\""},
      {"/a/\"q\"", R"("/a/\"q\"")"},
      {"/a/it's", "\"/a/it's\""},
      {"/a/$HOME", R"("/a/\$HOME")"},
      {"/a/`x`", R"("/a/\`x\`")"},
      {"/a/back\\slash", R"("/a/back\\slash")"},
      {"/a/x;y&z|w", "\"/a/x;y&z|w\""},
      {"/a/~(*?#)<>", "\"/a/~(*?#)<>\""},
      {"", "\"\""},
      // Field codes are expanded inside quotes too, so % is always doubled.
      {"/a/100%", "/a/100%%"},
      {"/a/100% sure", "\"/a/100%% sure\""},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(quoteExecArgument(argument), expected) << argument;
  }
  EXPECT_EQ(execLine({"/opt/My App/run", "--flag", "%u"}), "\"/opt/My App/run\" --flag %%u");
}

TEST(DesktopEntryExec, SplittingGivesBackWhatWasQuoted) {
  const Args nasty[] = {
      {"/usr/bin/duskwarden"},
      {"/tmp/dir with spaces/it's \"quoted\"/100%/$HOME/`cmd`/back\\slash/run me"},
      {"/a/%f", "%%", "", "two  spaces", "tab\tand\nnewline"},
      {"/a/\\\\double", "x;y", "~home", "#hash"},
  };
  for (const auto& arguments : nasty) {
    const auto split = splitExecLine(execLine(arguments));
    ASSERT_TRUE(split) << execLine(arguments);
    EXPECT_EQ(*split, arguments) << execLine(arguments);
  }
}

TEST(DesktopEntryExec, SplittingReadsHandWrittenLines) {
  EXPECT_EQ(splitExecLine("prog %U"), (Args{"prog"}));
  EXPECT_EQ(splitExecLine("prog --rate=50%% %f"), (Args{"prog", "--rate=50%"}));
  EXPECT_EQ(splitExecLine("  prog\t a  b "), (Args{"prog", "a", "b"}));
  EXPECT_EQ(splitExecLine("\"/opt/a b\"/c d"), (Args{"/opt/a b/c", "d"}));
  EXPECT_EQ(splitExecLine(""), Args{});
}

TEST(DesktopEntryExec, SplittingRejectsLinesTheRulesForbid) {
  const char* bad[] = {
      "\"/opt/unterminated",        // open quote
      "/opt/a$b",                   // reserved character outside quotes
      "prog; rm -rf ~",             // ditto
      "/opt/it's",                  // single quotes are reserved, not quoting
      "prog 100%",                  // lone % at the end
      "\"/opt/bad\\escape\"",       // only " ` $ \ may be escaped
  };
  for (const char* line : bad) EXPECT_FALSE(splitExecLine(line)) << line;
}

// What GKeyFile makes of a text: refused, or the untranslated keys' values.
std::optional<std::vector<std::string>> parsedByGLib(const std::string& text) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return std::nullopt;
  std::vector<std::string> values;
  for (const char* key : {"Exec", "Name", "Hidden", "X-Other"}) {
    gchar* value = g_key_file_get_value(file.get(), "Desktop Entry", key, nullptr);
    values.emplace_back(value ? value : "(unset)");
    g_free(value);
  }
  return values;
}

TEST(DesktopEntryTranslations, GLibReadsTheTextWithoutThemAsItReadsTheWhole) {
  const std::string entry = "[Desktop Entry]\nName=Duskwarden\nExec=/usr/bin/duskwarden --autostart\n";
  const std::pair<std::string, bool> cases[] = {  // text, whether lines must go
      {entry + "Comment[de]=Nachtlicht\nComment[pt_BR]=x\nName[sr@latin] =y\nName[]=z\n", true},
      {"# first\r\n[Desktop Entry]\r\nComment[de]=a\r\nExec=/bin/a\r\nX-Other=b[c]\r\n", true},
      {entry + "Comment[de]=last line without a newline", true},
      {entry + "[Other]\nKey[fr]=moved\nExec=/other\n", true},
      // Lines GLib may refuse stay for it to judge.
      {"Comment[de]=before any group\n" + entry, false},
      {entry + " Comment[de]=leading blank\n", false},
      {entry + "Comment [de]=space before the locale\n", false},
      {entry + "Comment[de=unclosed\n", false},
      {entry + "Comment[d e]=space in the locale\n", false},
      {entry + "Comment[de]x=text after the locale\n", false},
      {entry + "Comment[de]\n", false},
      {entry + "Comment[d\xc3\xa9]=non-ASCII locale\n", false},
      {entry + "K\xc3\xa9y[de]=non-ASCII key\n", false},
      {entry + "[de]=no key\n", false},
      // The broken header it refuses stays, so the translation may go.
      {entry + "Hidden=true\n[Desktop Entry\nKey[de]=after a broken header\n", true},
  };
  for (const auto& [text, strips] : cases) {
    const std::string stripped = withoutTranslatedKeys(text);
    EXPECT_EQ(parsedByGLib(stripped), parsedByGLib(text)) << text;
    EXPECT_EQ(stripped.size() < text.size(), strips) << text;
  }
}

}  // namespace
}  // namespace duskwarden::desktopentry
