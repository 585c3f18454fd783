/*
 * Splits evaluation into two steps: ExpressionCompiler turns the text once into a flat list of
 * operations in postfix order, and ExpressionParser::Run executes the list on a stack of doubles.
 * The compiler follows the grammar of ExpressionParser method by method, so a change to one must
 * be made in the other. A syntax failure does not escape the PreparedExpression constructor; it is
 * stored beside the operations emitted up to then, and Run throws it after executing them. Execute
 * turns an Error from Run into text, and Evaluate adds the answer text on success.
 */
#include "framework/expression_program.h"

#include <algorithm>
#include <charconv>

#include "framework/expression_functions.h"
#include "framework/expression_parser.h"
#include "framework/expression_tokenizer.h"

namespace tavrin {

using expression::Error;
using expression::ErrorCode;
using expression::TokenType;

// Parses like ExpressionParser, emitting the operations in the order in which
// the parser evaluates them.
class ExpressionCompiler {
 public:
  explicit ExpressionCompiler(PreparedExpression& program) : p_(program) {}

  void Compile() {
    bool assigned = false;
    try {
      if (p_.text_.size() >= ExpressionParser::kMaxExpressionLength) {
        throw Error(ErrorCode::kTooLongExpression, static_cast<int>(ExpressionParser::kMaxExpressionLength));
      }
      tokens_.Start(p_.text_);
      tokens_.Next();
      if (tokens_.AtEnd()) throw Error(ErrorCode::kEmptyExpression, tokens_.Column());
      Statement(assigned);
      // Reached only when Statement returned normally, so the flag marks failures found in
      // trailing text after a complete assignment; a failure inside the right-hand side leaves it
      // false.
      p_.failureAfterAssignment_ = assigned;
      if (tokens_.Type() != TokenType::kDelimiter) {
        throw Error(ErrorCode::kUnexpectedPart, tokens_.Column(), tokens_.Token());
      }
      if (!tokens_.AtEnd()) throw Error(ErrorCode::kUnknownOperator, tokens_.Column(), tokens_.Token());
    } catch (const Error& error) {
      // Operations emitted before the failure stay in the list: "b + )" keeps the load of b, so an
      // unknown b is reported at run time ahead of the syntax failure.
      p_.failure_ = error;
    }
    // Replays the effect on the stack to find its greatest height. Loads and numbers push one, a
    // binary operator replaces two by one, and the rest work in place: "1+2*3" goes 1, 2, 3, 2, 1
    // and needs 3.
    int depth = 0;
    for (const auto& op : p_.operations_) {
      if (op.code == PreparedExpression::OpCode::kNumber || op.code == PreparedExpression::OpCode::kLoad) ++depth;
      if (op.code == PreparedExpression::OpCode::kBinary) --depth;
      p_.depth_ = std::max(p_.depth_, depth);
    }
  }

 private:
  using Op = PreparedExpression::OpCode;

  void Emit(Op code, int column = 0, double value = 0.0, std::string name = {},
            expression::BinaryOperator op = expression::BinaryOperator::kAdd) {
    p_.operations_.push_back(PreparedExpression::Operation{code, value, op, column, std::move(name)});
  }

  void Statement(bool& assigned) {
    if (tokens_.Type() == TokenType::kVariable) {
      const std::string name = tokens_.Token();
      tokens_.Next();
      if (tokens_.IsDelimiter("=")) {
        tokens_.Next();
        Binary(expression::kLoosestBinaryLevel);
        // Set only after the right-hand side has compiled, so that Run assigns nothing when that
        // part has a syntax failure.
        p_.assignedName_ = name;
        assigned = true;
        return;
      }
      tokens_.Rewind();
    }
    Binary(expression::kLoosestBinaryLevel);
  }

  void Binary(int level) {
    const auto operand = [this, level] {
      if (level == expression::kTightestBinaryLevel) {
        Postfix();
      } else {
        Binary(level + 1);
      }
    };
    operand();
    while (tokens_.Type() == TokenType::kDelimiter) {
      const auto op = expression::FindBinaryOperator(tokens_.Token(), level);
      if (!op) break;
      const int column = tokens_.Column();
      tokens_.Next();
      operand();
      // Emitted behind both operands: "2+3*4" becomes 2, 3, 4, *, +.
      Emit(Op::kBinary, column, 0.0, {}, *op);
    }
  }

  void Postfix() {
    Unary();
    while (tokens_.IsDelimiter("!")) {
      // Emitted before Next, which may throw on a bad character; the parser too computes the
      // factorial before reading on.
      Emit(Op::kFactorial, -1);
      tokens_.Next();
    }
  }

  void Unary() {
    if (!tokens_.IsDelimiter("-")) {
      Operand();
      return;
    }
    tokens_.Next();
    Operand();
    Emit(Op::kNegate);
  }

  void Operand() {
    if (tokens_.Type() != TokenType::kFunction) {
      Primary();
      return;
    }
    const std::string name = tokens_.Token();
    tokens_.Next();
    Primary();
    // The name is not checked here; an unknown one fails in ApplyFunction at run time. The column
    // is that of the token behind the argument, as in ParseFunctionCall.
    Emit(Op::kFunction, tokens_.Column(), 0.0, name);
  }

  void Primary() {
    switch (tokens_.Type()) {
      case TokenType::kNumber:
        Number();
        return;
      case TokenType::kVariable:
        Name();
        return;
      default:
        break;
    }
    if (tokens_.IsDelimiter("(")) {
      Parenthesised();
      return;
    }
    if (tokens_.AtEnd()) throw Error(ErrorCode::kUnexpectedEnd, tokens_.Column());
    throw Error(ErrorCode::kValueExpected, tokens_.Column());
  }

  void Parenthesised() {
    if (nesting_ == ExpressionParser::kMaxNesting) throw Error(ErrorCode::kTooDeepNesting, tokens_.Column());
    ++nesting_;
    tokens_.Next();
    Binary(expression::kLoosestBinaryLevel);
    if (!tokens_.IsDelimiter(")")) throw Error(ErrorCode::kParenthesisMissing, tokens_.Column());
    --nesting_;
    tokens_.Next();
  }

  void Number() {
    const std::string& text = tokens_.Token();
    double value = 0.0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc{} || end != text.data() + text.size()) {
      throw Error(ErrorCode::kInvalidNumber, tokens_.Column(), text);
    }
    Emit(Op::kNumber, tokens_.Column(), value);
    tokens_.Next();
  }

  void Name() {
    const std::string& name = tokens_.Token();
    if (const auto constant = expression::FindConstant(name)) {
      Emit(Op::kNumber, tokens_.Column(), *constant);
    } else {
      Emit(Op::kLoad, tokens_.Column(), 0.0, name);
    }
    tokens_.Next();
  }

  PreparedExpression& p_;
  expression::ExpressionTokenizer tokens_;
  int nesting_ = 0;
};

PreparedExpression::PreparedExpression(std::string_view expression) : text_(expression) {
  ExpressionCompiler(*this).Compile();
}

}  // namespace tavrin

namespace tavrin {

double ExpressionParser::Run(const PreparedExpression& program) {
  using Op = PreparedExpression::OpCode;
  answer_ = 0.0;
  // stack_ is a member, so repeated runs can reuse its memory. depth_ was computed from these same
  // operations, so top stays within it.
  stack_.resize(static_cast<std::size_t>(program.depth_) + 1);
  std::size_t top = 0;  // number of operands on the stack
  for (const PreparedExpression::Operation& op : program.operations_) {
    switch (op.code) {
      case Op::kNumber:
        stack_[top++] = op.value;
        break;
      case Op::kLoad: {
        double value = 0.0;
        if (!variables_->GetVariable(op.name, value)) throw Error(ErrorCode::kUnknownVariable, op.column, op.name);
        stack_[top++] = value;
        break;
      }
      case Op::kBinary:
        // The right operand is on top and the left one below: for "7-2", 2 is dropped and 7 is
        // replaced by 5.
        --top;
        stack_[top - 1] = expression::ApplyBinaryOperator(op.op, stack_[top - 1], stack_[top], op.column);
        break;
      case Op::kNegate:
        stack_[top - 1] = -stack_[top - 1];
        break;
      case Op::kFactorial:
        stack_[top - 1] = expression::Factorial(stack_[top - 1], op.column);
        break;
      case Op::kFunction:
        stack_[top - 1] = expression::ApplyFunction(op.name, stack_[top - 1], op.column);
        break;
    }
  }
  // A failure waits only if it follows a complete assignment, which the parser would have carried
  // out first; any other ends the run before a variable is set.
  if (program.failure_ && !program.failureAfterAssignment_) throw *program.failure_;
  const double value = top > 0 ? stack_[top - 1] : 0.0;
  if (!program.assignedName_.empty() && !variables_->SetVariable(program.assignedName_, value)) {
    throw Error(ErrorCode::kDefiningVariableFailed, -1);
  }
  answer_ = value;
  if (program.failure_) throw *program.failure_;
  if (!variables_->SetVariable("Ans", answer_)) throw Error(ErrorCode::kDefiningVariableFailed, -1);
  return answer_;
}

bool ExpressionParser::Execute(const PreparedExpression& program) {
  try {
    // On success answerText_ keeps its former content; Evaluate formats the answer itself.
    Run(program);
    return true;
  } catch (const Error& error) {
    FormatError(error);
    return false;
  }
}

const std::string& ExpressionParser::Evaluate(const PreparedExpression& program) {
  if (Execute(program)) FormatAnswer();
  return answerText_;
}

}  // namespace tavrin
