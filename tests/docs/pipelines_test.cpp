// Every pipeline into kaldorex-plot that the README and the manual page show, run as a user would paste it
// (by /bin/sh, in a folder holding the sample files they name) with the plotter built here in its place:
// on a terminal it must draw its first point within a few seconds, with nothing skipped, and end as a
// whole soon after q; printed into a file, the file must hold the chart as plain text. A pipeline whose tool this machine lacks is skipped,
// and the tool named.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/screen.h"
#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Screen;
using testsupport::TerminalSession;

// The slowest of the documents' pipelines, a line a second plotted as a rate, draws its first point after
// its second line, a second in; and a pipeline ends within a second of the plotter's quitting, when its
// next line finds no reader.
constexpr auto kPromptly = 5s;

// The files the documents' pipelines read, as a user would have them.
const std::map<std::string, std::string>& SampleFiles() {
  static const std::map<std::string, std::string> files{
      {"data.csv", "time,temperature,humidity\n10:00,21.5,40\n10:01,21.7,41\n10:02,21.6,43\n10:03,22.0,42\n"},
      {"measurements.txt", "12.5\n13.1\n12.8\n14.0\n13.6\n15.2\n14.9\n"},
  };
  return files;
}

struct Pipeline {
  std::string document;  // its path in the source tree
  int line;              // where it starts there, from 1
  std::string shown;     // as the document shows it
  std::string command;   // with the plotter built here in place of `kaldorex-plot` or `./run.sh plot`
  std::vector<std::string> tools;        // the programs it runs besides the plotter
  std::optional<std::string> printedTo;  // the file the plotter's output is redirected into, if any
  std::string name;                      // for the test's name: the document and the tools
};

// A shell word or operator, with where it starts in the line.
struct Token {
  std::string text;
  std::size_t at;
  bool word;
};

// Splits a line of shell as sh would into words (quotes and backslashes kept out of their text) and the
// operators between them; a `#` that starts a word starts a comment.
std::vector<Token> Tokens(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (std::string_view("|&;()<>").find(c) != std::string_view::npos) {
      std::size_t length = 1;
      if (i + 1 < line.size() && line[i + 1] == c && (c == '|' || c == '&' || c == ';' || c == '>')) length = 2;
      tokens.push_back({std::string(line.substr(i, length)), i, false});
      i += length;
    } else {
      Token token{"", i, true};
      while (i < line.size() && std::string_view(" \t|&;()<>").find(line[i]) == std::string_view::npos) {
        if (line[i] == '\'' || line[i] == '"') {
          const char quote = line[i++];
          while (i < line.size() && line[i] != quote) {
            if (quote == '"' && line[i] == '\\' && i + 1 < line.size()) ++i;
            token.text += line[i++];
          }
          ++i;
        } else if (line[i] == '\\' && i + 1 < line.size()) {
          token.text += line[i + 1];
          i += 2;
        } else {
          token.text += line[i++];
        }
      }
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// The pipeline on `line`, when the plotter is one of the commands it runs.
std::optional<Pipeline> ReadPipeline(const std::string& document, int lineNumber, std::string_view line) {
  static const std::set<std::string_view> kShellWords{"while", "until", "do", "done", "if", "then", "else", "fi",
                                                      "!", "{", "}", ":", "true", "cd"};
  const std::vector<Token> tokens = Tokens(line);
  Pipeline pipeline{document, lineNumber, std::string(line), std::string(line), {}, std::nullopt, ""};
  std::vector<std::pair<std::size_t, std::size_t>> plotters;  // spans of the line to replace
  bool commandNext = true, inPlotter = false, found = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    if (!token.word) {
      if (token.text == ">" && inPlotter && k + 1 < tokens.size()) pipeline.printedTo = tokens[k + 1].text;
      const bool redirect = token.text.find_first_of("<>") != std::string::npos;
      if (!redirect) {
        commandNext = true;
        inPlotter = false;
      }
      continue;
    }
    if (!commandNext) continue;
    if (kShellWords.contains(token.text)) continue;  // a keyword: the command is the next word
    commandNext = false;
    if (token.text == "kaldorex-plot") {
      plotters.emplace_back(token.at, token.text.size());
    } else if (token.text == "./run.sh" && k + 1 < tokens.size() && tokens[k + 1].text == "plot") {
      plotters.emplace_back(token.at, tokens[k + 1].at + tokens[k + 1].text.size() - token.at);
    } else {
      if (std::find(pipeline.tools.begin(), pipeline.tools.end(), token.text) == pipeline.tools.end())
        pipeline.tools.push_back(token.text);
      continue;
    }
    inPlotter = found = true;
  }
  if (!found) return std::nullopt;
  for (auto span = plotters.rbegin(); span != plotters.rend(); ++span)
    pipeline.command.replace(span->first, span->second, "'" KALDOREX_PLOT_BINARY "'");
  return pipeline;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(std::string(KALDOREX_SOURCE_DIR) + "/" + path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// man(7) text as the reader sees it: "\-" is a hyphen, "\e" a backslash, "\(aq" a quote.
std::string Unescaped(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}};
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [&](const auto& e) { return text.substr(i).starts_with(e.first); });
    if (escape != std::end(kEscapes)) {
      plain += escape->second;
      i += escape->first.size();
    } else {
      plain += text[i++];
    }
  }
  return plain;
}

// The lines of the README's shell blocks and of the manual page's examples (.EX to .EE), with where each is.
std::vector<Pipeline> DocumentedPipelines() {
  struct Document {
    std::string path;
    std::string_view opens, closes;
    bool man;
  };
  const Document documents[] = {{"README.md", "```sh", "```", false}, {"doc/kaldorex-plot.1.in", ".EX", ".EE", true}};
  std::vector<Pipeline> pipelines;
  std::map<std::string, int> names;
  for (const Document& document : documents) {
    bool inside = false;
    const std::vector<std::string> lines = Lines(document.path);
    for (std::size_t at = 0; at < lines.size(); ++at) {
      if (!inside) {
        inside = lines[at] == document.opens;
        continue;
      }
      if (lines[at] == document.closes) {
        inside = false;
        continue;
      }
      // A line that ends in a pipe or a backslash goes on on the next: the two are joined by a blank.
      const int first = static_cast<int>(at) + 1;
      std::string line = document.man ? Unescaped(lines[at]) : lines[at];
      while ((line.ends_with('|') || line.ends_with('\\')) && at + 1 < lines.size() && lines[at + 1] != document.closes) {
        if (line.ends_with('\\')) line.pop_back();
        ++at;
        line.append(" ").append(document.man ? Unescaped(lines[at]) : lines[at]);
      }
      auto pipeline = ReadPipeline(document.path, first, line);
      if (!pipeline) continue;
      std::string name = document.man ? "manual" : "README";
      for (const std::string& tool : pipeline->tools) name.append("_").append(tool);
      if (pipeline->printedTo) name += "_printed";
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      if (const int seen = names[name]++; seen > 0) name.append("_").append(std::to_string(seen + 1));
      pipeline->name = name;
      pipelines.push_back(std::move(*pipeline));
    }
  }
  return pipelines;
}

// A folder of its own holding the sample files, removed at the end.
class SampleFolder {
 public:
  SampleFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kaldorex-pipeline-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (const auto& [name, content] : SampleFiles()) std::ofstream(path_ / name) << content;
  }
  ~SampleFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SampleFolder(const SampleFolder&) = delete;
  SampleFolder& operator=(const SampleFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool Installed(const std::string& tool) { return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0; }

// Whether one of `rows` is a row of the chart: a value label, then the axis.
bool HasChart(const std::vector<std::string>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("┤") != std::string::npos || row.find("┼") != std::string::npos;
  });
}

std::vector<std::string> RowsOf(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> rows;
  for (std::string row; std::getline(stream, row);) rows.push_back(row);
  return rows;
}

std::string Where(const Pipeline& p) { return p.document + ":" + std::to_string(p.line) + ": " + p.shown; }

// One test per pipeline, registered as the documents are read; named after the document and the tools.
class DocumentedPipeline : public testing::Test {
 public:
  explicit DocumentedPipeline(Pipeline pipeline) : pipeline_(std::move(pipeline)) {}
  void TestBody() override;

 private:
  Pipeline pipeline_;
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const Pipeline& pipeline : DocumentedPipelines())
    testing::RegisterTest("DocumentedPipeline", pipeline.name.c_str(), nullptr, nullptr, pipeline.document.c_str(),
                          pipeline.line, [pipeline]() -> testing::Test* { return new DocumentedPipeline(pipeline); });
  return true;
}();

void DocumentedPipeline::TestBody() {
  const Pipeline& pipeline = pipeline_;
  for (const std::string& tool : pipeline.tools)
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed here, so this pipeline is not run: " << Where(pipeline);

  const SampleFolder folder;
  TerminalSession session(
      {.argv = {"/bin/sh", "-c", "cd '" + folder.Path().string() + "' && " + pipeline.command}, .columns = 80, .rows = 24});

  if (!pipeline.printedTo) {
    const bool drawn = session.WaitFor([](const Screen& s) { return HasChart(s.Rows()); }, kPromptly);
    ASSERT_TRUE(drawn) << "no point within " << kPromptly.count() << " s: " << Where(pipeline) << "\n"
                       << session.Dump() << "standard error: " << session.Process().Stderr();
    const std::vector<std::string> rows = session.View().Rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) { return row.find(" 0 skipped") != std::string::npos; }))
        << "the pipeline feeds the plotter something besides numbers: " << Where(pipeline) << "\n" << session.Dump();
    session.Process().Write("q");
    const auto status = session.Wait(kPromptly);
    ASSERT_TRUE(status.has_value()) << "the pipeline goes on after the plotter has quit, and holds the shell: "
                                    << Where(pipeline);
    EXPECT_TRUE(status->exited && status->code == 0)
        << Where(pipeline) << "\nstandard error: " << session.Process().Stderr();
    return;
  }

  const auto status = session.Wait(kPromptly);
  ASSERT_TRUE(status.has_value()) << "still running after " << kPromptly.count() << " s: " << Where(pipeline);
  EXPECT_TRUE(status->exited && status->code == 0)
      << Where(pipeline) << "\nstandard error: " << session.Process().Stderr();
  std::ifstream file(folder.Path() / *pipeline.printedTo);
  const std::string printed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(HasChart(RowsOf(printed))) << Where(pipeline) << " printed:\n" << printed;
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << "colour escapes in the file: " << Where(pipeline);
  EXPECT_NE(printed.find(" 0 skipped"), std::string::npos) << Where(pipeline) << " printed:\n" << printed;
}

// So that the tests above cannot pass for a reading that finds nothing: both documents show pipelines,
// the README's first one is run through ./run.sh, and every one is run with the plotter built here.
TEST(DocumentedPipelines, AreFoundInBothDocuments) {
  const std::vector<Pipeline> pipelines = DocumentedPipelines();
  for (const std::string document : {"README.md", "doc/kaldorex-plot.1.in"}) {
    SCOPED_TRACE(document);
    EXPECT_TRUE(std::any_of(pipelines.begin(), pipelines.end(), [&](const Pipeline& p) { return p.document == document; }));
  }
  ASSERT_FALSE(pipelines.empty());
  EXPECT_NE(pipelines.front().shown.find("| ./run.sh plot "), std::string::npos) << Where(pipelines.front());
  for (const Pipeline& pipeline : pipelines) {
    SCOPED_TRACE(Where(pipeline));
    EXPECT_NE(pipeline.command.find("'" KALDOREX_PLOT_BINARY "'"), std::string::npos);
    EXPECT_EQ(pipeline.command.find("kaldorex-plot "), std::string::npos);
    EXPECT_EQ(pipeline.command.find("./run.sh"), std::string::npos);
  }
}

}  // namespace
