/*
 * Checks ole::SplitCommandLine against a table of lines and the words each should split into,
 * checks that it refuses malformed lines with an error message, and checks that any word passed
 * through ole::QuoteCommandLineWord splits back to itself.
 */
#include "platform/ole/command_line.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};
// Test lists show the case by its name.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.line; }

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, Splits) {
  std::string error;
  auto args = ole::SplitCommandLine(GetParam().line, &error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(*args, GetParam().args);
}

// Quotes join with the text next to them, so x"y z"w becomes the single word xy zw; a bare ""
// makes an empty word; a line of only blanks and tabs gives no words at all.
INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLineTest,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                                           SplitCase{"/bin/tabrelo", {"/bin/tabrelo"}},
                                           SplitCase{"/bin/tabrelo /Automation", {"/bin/tabrelo", "/Automation"}},
                                           SplitCase{"  /a   b\tc  ", {"/a", "b", "c"}},
                                           SplitCase{"\"/opt/my apps/sheet\" -x", {"/opt/my apps/sheet", "-x"}},
                                           SplitCase{"/opt/my\\ apps/sheet", {"/opt/my apps/sheet"}},
                                           SplitCase{"/a \"\" b", {"/a", "", "b"}},
                                           SplitCase{"/a x\"y z\"w", {"/a", "xy zw"}},
                                           SplitCase{"/a \"say \\\"hi\\\"\"", {"/a", "say \"hi\""}},
                                           SplitCase{"/a back\\\\slash", {"/a", "back\\slash"}}));

TEST(SplitCommandLine, RefusesUnterminatedQuotesAndTrailingBackslash) {
  // In the last line the backslash escapes what would be the closing quote, so the quote is never
  // closed.
  for (const char* line : {"/a \"b", "\"/a", "/a b\\", "/a \"b\\\""}) {
    std::string error;
    EXPECT_FALSE(ole::SplitCommandLine(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

}  // namespace

TEST(QuoteCommandLineWord, SplitsBackUnchanged) {
  // Appending /Automation checks that each quoted word, even the empty one, ends exactly where it
  // should.
  for (std::string word : {"/usr/bin/spreadsheet", "/opt/my apps/tabrelo", "a\"b", "back\\slash", "", "tab\there"}) {
    std::string error;
    auto words = ole::SplitCommandLine(ole::QuoteCommandLineWord(word) + " /Automation", &error);
    ASSERT_TRUE(words) << word << ": " << error;
    EXPECT_EQ(*words, (std::vector<std::string>{word, "/Automation"})) << word;
  }
}
