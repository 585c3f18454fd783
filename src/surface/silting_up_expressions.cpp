/*
 * Finds the block of user statements in the control file, splits it into strings without blanks
 * and runs them against a list of named variables. The splitting matters later, because the search
 * for the first assignment to a letter compares fixed character positions. For a cell the
 * evaluator takes the given values first, then runs a range of statements, and the results are
 * read back by name.
 */
#include "surface/silting_up_expressions.h"

#include <cctype>

namespace tavrin {

namespace {

constexpr std::string_view kKeyword = "SiltingUpExpressions";

bool IsLayoutCharacter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (!IsLayoutCharacter(c)) return false;
  }
  return true;
}

bool HasLineBreak(const std::string& line) { return !line.empty() && line.back() == '\n'; }

// The statements of a block body; text after the last ";" is dropped.
void SplitStatements(std::string body, std::vector<std::string>& statements) {
  body += ' ';
  std::size_t end = body.find(';');
  while (end != std::string::npos) {
    std::size_t start = 0;
    while (start < end && IsLayoutCharacter(body[start])) ++start;
    std::string statement;
    for (std::size_t i = start; i < end; ++i) {
      // Dropping the blanks inside a statement too turns "V = X + Y" into "V=X+Y", which
      // FirstStatementAssigning relies on when it tests s[1].
      if (!IsLayoutCharacter(body[i])) statement += body[i];
    }
    statements.push_back(std::move(statement));
    body.erase(0, end + 1);
    end = body.find(';');
  }
}

}  // namespace

ExpressionBlockResult ReadExpressionBlock(ControlFile& file, std::vector<std::string>& statements) {
  statements.clear();
  for (;;) {
    std::string line = file.ReadRestOfLine();
    if (line.empty()) return ExpressionBlockResult::kNotFound;  // end of the file
    if (line.compare(0, kKeyword.size(), kKeyword) != 0) {
      // A line without a line break is the last one of the file, so the search ends here.
      if (!HasLineBreak(line)) return ExpressionBlockResult::kNotFound;
      continue;
    }
    std::string text = line.substr(kKeyword.size());
    std::string last = text;
    // Only blank lines may stand between the keyword and the brace. Other text without a brace
    // ends the loop, and the brace is then reported as missing.
    while (text.find('{') == std::string::npos && HasLineBreak(line) && IsBlank(last)) {
      line = file.ReadRestOfLine();
      if (line.empty()) break;
      last = line;
      text += line;
    }
    const std::size_t open = text.find('{');
    if (open == std::string::npos) return ExpressionBlockResult::kNoOpenBrace;
    while (text.find('}', open) == std::string::npos) {
      if (!HasLineBreak(line)) return ExpressionBlockResult::kNoCloseBrace;
      line = file.ReadRestOfLine();
      if (line.empty()) return ExpressionBlockResult::kNoCloseBrace;
      text += line;
    }
    const std::size_t close = text.find('}', open);
    const std::string body = text.substr(open + 1, close - open - 1);
    // The search resumes on the line after the one that holds the closing brace.
    if (body.find(';') == std::string::npos) {
      if (!HasLineBreak(line)) return ExpressionBlockResult::kNotFound;
      continue;
    }
    SplitStatements(body, statements);
    return ExpressionBlockResult::kFound;
  }
}

// "V=..." or "v=..." but not "V==..." nor "EV=...".
std::size_t FirstStatementAssigning(const std::vector<std::string>& statements, char name) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(name)));
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& s = statements[i];
    if (s.size() < 2 || s[1] != '=') continue;
    if (s.size() > 2 && s[2] == '=') continue;
    if (std::tolower(static_cast<unsigned char>(s[0])) == lower) return i;
  }
  return statements.size();
}

void SiltingUpEvaluator::Give(const std::array<double, 18>& values) {
  if (variables_.Size() < kGivenNames.size()) {
    variables_.Clear();
    for (std::size_t i = 0; i < kGivenNames.size(); ++i) variables_.SetVariable(kGivenNames[i], values[i]);
    return;
  }
  // Cuts off what the statements of the previous cell added, such as X or V, so that no result
  // leaks into this cell. The given entries keep their order, which is why they can be renewed by
  // index.
  variables_.Truncate(kGivenNames.size());
  for (std::size_t i = 0; i < kGivenNames.size(); ++i) variables_.SetValueAt(i, values[i]);
}

double SiltingUpEvaluator::Get(std::string_view name) const {
  double value = 0.0;
  return variables_.GetVariable(name, value) ? value : 0.0;
}

void SiltingUpEvaluator::Run(const SiltingUpStatements& statements, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last && i < statements.prepared.size(); ++i) {
    if (!parser_.Execute(statements.prepared[i])) {
      throw ExpressionFailure(statements.all[i], parser_.LastText());
    }
  }
}

}  // namespace tavrin
