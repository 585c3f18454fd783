/*
 * Evaluates an expression while parsing it, by recursive descent and without building a tree.
 * Evaluate loads the tokenizer, and ParseStatement passes control down through ParseBinary, one
 * call per binding level, to ParsePostfix, ParseUnary, ParseOperand and ParsePrimary, from where
 * parentheses lead back to ParseBinary. Each parse method expects the current token to be the
 * first of its part and leaves the tokenizer on the first token behind it. Failures travel as
 * Error exceptions to Evaluate, which turns them into text.
 */
#include "framework/expression_parser.h"

#include <charconv>
#include <cstdio>

#include "framework/expression_functions.h"
#include "framework/expression_operators.h"

namespace tavrin {

using expression::ErrorCode;
using expression::TokenType;

// ownVariables_ is declared before variables_ and so is initialised first; variables_ reads it
// when the caller passes no list.
ExpressionParser::ExpressionParser(VariableList* variables)
    : ownVariables_(variables == nullptr ? std::make_unique<VariableList>() : nullptr),
      variables_(variables == nullptr ? ownVariables_.get() : variables) {}

const std::string& ExpressionParser::Evaluate(std::string_view expression) {
  try {
    if (expression.size() >= kMaxExpressionLength) {
      throw Error(ErrorCode::kTooLongExpression, static_cast<int>(kMaxExpressionLength));
    }
    tokens_.Start(expression);
    // An Error thrown inside parentheses skips the decrement in ParseParenthesised, so the count
    // must start afresh here.
    nesting_ = 0;
    answer_ = 0.0;
    tokens_.Next();
    if (tokens_.AtEnd()) throw Error(ErrorCode::kEmptyExpression, tokens_.Column());
    answer_ = ParseStatement();
    // "2 3" stops at the number 3 and fails here, whereas "2 ** 3" stops at the delimiter "**",
    // which no level knows, and fails in the next test.
    if (tokens_.Type() != TokenType::kDelimiter) {
      throw Error(ErrorCode::kUnexpectedPart, tokens_.Column(), tokens_.Token());
    }
    if (!tokens_.AtEnd()) throw Error(ErrorCode::kUnknownOperator, tokens_.Column(), tokens_.Token());
    if (!variables_->SetVariable("Ans", answer_)) throw Error(ErrorCode::kDefiningVariableFailed, tokens_.Column());
    FormatAnswer();
  } catch (const Error& error) {
    FormatError(error);
  }
  return answerText_;
}

// name = expression, or else the expression alone.
double ExpressionParser::ParseStatement() {
  if (tokens_.Type() == TokenType::kVariable) {
    // Copied, because Next overwrites the token that Token refers to.
    const std::string name = tokens_.Token();
    tokens_.Next();
    if (tokens_.IsDelimiter("=")) {
      tokens_.Next();
      const double value = ParseBinary(expression::kLoosestBinaryLevel);
      // The variable is set before Evaluate looks for trailing text, so "a = 1 2" reports an error
      // yet leaves a at 1.
      if (!variables_->SetVariable(name, value)) throw Error(ErrorCode::kDefiningVariableFailed, tokens_.Column());
      return value;
    }
    tokens_.Rewind();
  }
  return ParseBinary(expression::kLoosestBinaryLevel);
}

double ExpressionParser::ParseBinary(int level) {
  // Operands come from the next tighter level: in "2+3*4" level 4 reads 2, then gets 12 from level
  // 5 and adds to 14. Looping on the same level makes "8-3-2" group as (8-3)-2 = 3.
  const auto operand = [this, level] {
    return level == expression::kTightestBinaryLevel ? ParsePostfix() : ParseBinary(level + 1);
  };
  double value = operand();
  while (tokens_.Type() == TokenType::kDelimiter) {
    const auto op = expression::FindBinaryOperator(tokens_.Token(), level);
    if (!op) break;
    const int column = tokens_.Column();
    tokens_.Next();
    value = expression::ApplyBinaryOperator(*op, value, operand(), column);
  }
  return value;
}

double ExpressionParser::ParsePostfix() {
  double value = ParseUnary();
  while (tokens_.IsDelimiter("!")) {
    value = expression::Factorial(value, -1);
    tokens_.Next();
  }
  return value;
}

// Takes at most one minus sign: in "--2" the second one reaches ParsePrimary, which expects a
// value. The sign is applied before "!" and "^".
double ExpressionParser::ParseUnary() {
  if (!tokens_.IsDelimiter("-")) return ParseOperand();
  tokens_.Next();
  return -ParseOperand();
}

double ExpressionParser::ParseOperand() {
  return tokens_.Type() == TokenType::kFunction ? ParseFunctionCall() : ParsePrimary();
}

// The argument is evaluated first, so an unknown name is reported behind it.
double ExpressionParser::ParseFunctionCall() {
  const std::string name = tokens_.Token();
  tokens_.Next();
  const double argument = ParsePrimary();
  return expression::ApplyFunction(name, argument, tokens_.Column());
}

double ExpressionParser::ParsePrimary() {
  switch (tokens_.Type()) {
    case TokenType::kNumber:
      return ParseNumber();
    case TokenType::kVariable:
      return ParseName();
    default:
      break;
  }
  if (tokens_.IsDelimiter("(")) return ParseParenthesised();
  if (tokens_.AtEnd()) throw Error(ErrorCode::kUnexpectedEnd, tokens_.Column());
  throw Error(ErrorCode::kValueExpected, tokens_.Column());
}

double ExpressionParser::ParseParenthesised() {
  // 100 open parentheses pass, the 101st is refused.
  if (nesting_ == kMaxNesting) throw Error(ErrorCode::kTooDeepNesting, tokens_.Column());
  ++nesting_;
  tokens_.Next();
  const double value = ParseBinary(expression::kLoosestBinaryLevel);
  if (!tokens_.IsDelimiter(")")) throw Error(ErrorCode::kParenthesisMissing, tokens_.Column());
  --nesting_;
  tokens_.Next();
  return value;
}

// The whole token must be one number: "1.2.3" or "1e" is no value.
double ExpressionParser::ParseNumber() {
  const std::string& text = tokens_.Token();
  double value = 0.0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc{} || end != text.data() + text.size()) {
    throw Error(ErrorCode::kInvalidNumber, tokens_.Column(), text);
  }
  // Next must come last, since text refers to the tokenizer's own token.
  tokens_.Next();
  return value;
}

double ExpressionParser::ParseName() {
  const std::string& name = tokens_.Token();
  double value = 0.0;
  if (const auto constant = expression::FindConstant(name)) {
    value = *constant;
  } else if (!variables_->GetVariable(name, value)) {
    throw Error(ErrorCode::kUnknownVariable, tokens_.Column(), name);
  }
  tokens_.Next();
  return value;
}

void ExpressionParser::FormatAnswer() {
  char number[32];
  std::snprintf(number, sizeof number, "%g", answer_);
  answerText_.assign("Ans = ");
  answerText_ += number;
}

void ExpressionParser::FormatError(const Error& error) {
  char column[16];
  std::snprintf(column, sizeof column, "%i", error.column);
  answerText_.assign("Error: ");
  answerText_ += error.message;
  answerText_ += " (col ";
  answerText_ += column;
  answerText_ += ')';
}

}  // namespace tavrin
