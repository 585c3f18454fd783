#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Splits an arithmetic expression into the tokens the evaluator parses.

namespace tavrin::expression {

enum class TokenType : int {
  kNone = -1,      // nothing read yet
  kDelimiter = 0,  // an operator, a parenthesis, or the end (empty token)
  kNumber = 1,
  kVariable = 2,
  kFunction = 3,  // a name followed by "("
  kUnknown = 4,   // a character that starts no token
};

class ExpressionTokenizer {
 public:
  // Copies the expression and starts before its first token.
  void Start(std::string_view expression);

  // Reads the next token. A character that starts no token raises Error 1
  // with the rest of the expression.
  void Next();

  // Goes back to the first token of the expression.
  void Rewind();

  const std::string& Token() const { return token_; }
  TokenType Type() const { return type_; }
  bool IsDelimiter(std::string_view text) const { return type_ == TokenType::kDelimiter && token_ == text; }
  bool AtEnd() const { return type_ == TokenType::kDelimiter && token_.empty(); }

  // 1-based position of the current token's first character (just past the
  // expression for the end).
  int Column() const { return static_cast<int>(position_ - token_.size()) + 1; }

 private:
  void SkipBlanks();
  void TakeWhile(bool (*belongs)(char));
  void ReadNumber();
  void ReadName();

  std::string expression_;
  std::size_t position_ = 0;  // first character not yet tokenised
  std::string token_;
  TokenType type_ = TokenType::kNone;
};

}  // namespace tavrin::expression
