/*
 * Pins down how the PCRE2-backed Regex searches, replaces and fails. A pattern is compiled once by
 * the constructor, then find, find_all, replace_all and full_match run it over UTF-8 subjects and
 * report RegexMatch objects whose offsets count bytes. A search that finds nothing gives an empty
 * result, whereas a bad pattern, an exhausted limit or ill-formed text must throw. The last test
 * shares one const Regex between threads, so matching must not depend on unguarded state in it.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace pellmoor::platform {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans spans_of(const std::vector<RegexMatch>& matches) {
  Spans spans;
  for (const RegexMatch& match : matches) spans.emplace_back(match.begin(), match.end());
  return spans;
}

TEST(RegexTest, FindReportsGroupsWithOffsetsAndUnmatchedGroups) {
  const Regex pattern(R"((\w+)@(?<host>\w+)(\.(\w+))?)");
  const std::string text = "mail: jo@host and more";
  const auto match = pattern.find(text);
  ASSERT_TRUE(match);
  // Group 0, the whole match, is counted as well: four pairs of capturing parentheses give 5.
  EXPECT_EQ(match->group_count(), 5U);
  EXPECT_EQ(match->str(), "jo@host");
  EXPECT_EQ(match->begin(), 6U);
  EXPECT_EQ(match->end(), 13U);
  EXPECT_EQ((*match)[1], "jo");
  EXPECT_EQ(pattern.group_number("host"), 2U);
  EXPECT_EQ(match->str(*pattern.group_number("host")), "host");
  // The optional suffix took no part in the match, so groups 3 and 4 are unset. An unset group has
  // npos as its offset and reads as empty text, so only matched() tells it from a group that
  // matched nothing.
  EXPECT_FALSE(match->matched(3));
  EXPECT_EQ(match->begin(3), RegexMatch::npos);
  EXPECT_EQ(match->str(4), "");
  EXPECT_FALSE(pattern.group_number("port"));
  EXPECT_FALSE(pattern.find("no address"));
}

TEST(RegexTest, FindFromAnOffsetStillSeesTheTextBeforeIt) {
  const Regex word_start(R"((?<![a-z])[a-z]+)");
  EXPECT_EQ(word_start.find("abc def", 1)->str(), "def");  // "bc" is inside a word
  EXPECT_EQ(word_start.find("abc def", 4)->begin(), 4U);
}

TEST(RegexTest, FindAllAndReplaceAllTreatEmptyMatchesAsPerlDoes) {
  const Regex as("a*");
  // At 0 the "b" allows only an empty match, so the scan steps on to 1 and takes "aaa" up to 4. An
  // empty match is still allowed right there, before "c", and a last one at the end, 5.
  EXPECT_EQ(spans_of(as.find_all("baaac")), (Spans{{0, 0}, {1, 4}, {4, 4}, {5, 5}}));
  EXPECT_EQ(as.replace_all("baaac", "-"), "-b--c-");
  // Moving past an empty match steps over a whole character, never into it.
  EXPECT_EQ(Regex("x*").replace_all("\xC3\xA9\xF0\x9D\x90\x9A", "-"), "-\xC3\xA9-\xF0\x9D\x90\x9A-");
  EXPECT_EQ(Regex(R"(\b)").replace_all("ab cd", "|"), "|ab| |cd|");
}

TEST(RegexTest, ReplaceAllScansOnceAndTakesTheReplacementLiterally) {
  const Regex a("a");
  EXPECT_EQ(a.replace_all("aXa", "aa"), "aaXaa");
  EXPECT_EQ(a.replace_all("aXa", "$0\\1"), "$0\\1X$0\\1");
  // Matches do not overlap: the second starts where the first ended, and the fifth "a" is left
  // over.
  EXPECT_EQ(spans_of(Regex("aa").find_all("aaaaa")), (Spans{{0, 2}, {2, 4}}));
  const Regex pair(R"((\w)=(\w))");
  EXPECT_EQ(pair.replace_all("a=1, b=2",
                             [](const RegexMatch& m) { return std::string(m[2]) + ":" + std::string(m[1]); }),
            "1:a, 2:b");
  EXPECT_EQ(a.replace_all("", "b"), "");
  // An empty subject still has one position, where an empty pattern matches once.
  EXPECT_EQ(Regex("").replace_all("", "b"), "b");
}

TEST(RegexTest, FullMatchMustCoverTheWholeSubject) {
  const Regex pattern(R"(a|ab|(\d+))");
  EXPECT_TRUE(pattern.full_match("ab"));  // not just the leftmost-first "a"
  EXPECT_EQ(pattern.full_match("123")->str(1), "123");
  EXPECT_FALSE(pattern.full_match("abc"));
  EXPECT_FALSE(pattern.full_match("x123"));
}

TEST(RegexTest, OptionsAndUnicodeClasses) {
  EXPECT_TRUE(Regex("gmail", RegexOption::caseless).find("GMail"));
  EXPECT_FALSE(Regex("gmail").find("GMail"));
  // \s and \b are Unicode-aware: no-break space, line separator, letters with accents.
  EXPECT_EQ(Regex(R"(\s+)").replace_all("a\xC2\xA0\xE2\x80\xA8z", "_"), "a_z");
  EXPECT_EQ(Regex(R"(\b\w+\b)").find("--\xC3\xA9t\xC3\xA9--")->str(), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(Regex("a.b", RegexOption::dot_all).find("a\nb"));
  EXPECT_FALSE(Regex("a.b").find("a\nb"));
  // Needs both options: multiline lets ^ match after the newline, at offset 2, and caseless lets b
  // match B.
  EXPECT_EQ(Regex("^b", RegexOption::multiline | RegexOption::caseless).find("a\nB")->begin(), 2U);
}

TEST(RegexTest, EscapedTextMatchesOnlyItself) {
  const std::string literal = "a.b*c(d)[e]\\f^$|?+{2}/\xC3\xA9";
  const Regex pattern(escape_regex(literal));
  EXPECT_TRUE(pattern.full_match(literal));
  // Only the dot has become X, which an unescaped dot would accept.
  EXPECT_FALSE(pattern.find("aXb*c(d)[e]\\f^$|?+{2}/\xC3\xA9"));
}

TEST(RegexTest, ErrorsAreErrorsNotMissingMatches) {
  try {
    Regex("(unclosed");
    // Reached only if the constructor did not throw; without it the test would pass with no check
    // made.
    FAIL() << "compiled";
  } catch (const PatternError& error) {
    EXPECT_EQ(error.kind(), "PatternError");
    EXPECT_NE(std::string(error.what()).find("missing closing parenthesis"), std::string::npos)
        << error.what();
  }
  // The nested repetition can split the run of a's in exponentially many ways before the final b
  // rules out a match. The limit at the head of the pattern stops that early, and each search
  // method must report it as an error, not as "no match".
  const Regex nested("(*LIMIT_MATCH=1000)(?:a+)+$");
  EXPECT_THROW(nested.find("aaaaaaaaaaaaaaaaaaaaaaaaaaaaab"), PatternError);
  EXPECT_THROW(nested.find_all("aaaaaaaaaaaaaaaaaaaaaaaaaaaaab"), PatternError);
  EXPECT_THROW(nested.replace_all("aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", ""), PatternError);
  EXPECT_THROW(Regex("a").find("a\xFF"), DecodingError);
}

TEST(RegexTest, LongRepetitionsRunUntilTheStackLimitThenFail) {
  // Beyond PCRE2's default JIT stack of 32 KiB, within the one each thread gets.
  std::string moderate;
  for (int i = 0; i < 20000; ++i) moderate += "ab";
  // The group repeats 40,000 times before the c, so the match ends at 40,001.
  EXPECT_EQ(Regex("(a|b)*c").find(moderate + "c")->end(), moderate.size() + 1);
  const std::string huge(10'000'000, 'a');
  EXPECT_THROW(Regex("(a|b)*c").find(huge + "c"), PatternError);
}

TEST(RegexTest, OneCompiledPatternServesSeveralThreads) {
  const Regex pattern(R"((a|b)*c)");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "abc ";
  // Sized before the threads start and never resized, so each thread can add to its own element
  // without a lock. The index t is captured by value because the loop goes on changing it.
  std::vector<std::size_t> counts(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) counts[t] += pattern.find_all(text).size();
    });
  }
  // The joins must come before the counts are read. Each "abc " yields one match, so 20 rounds
  // over 2,000 copies give 40,000 per thread.
  for (std::thread& thread : threads) thread.join();
  for (const std::size_t count : counts) EXPECT_EQ(count, 20U * 2000U);
}

}  // namespace
}  // namespace pellmoor::platform
