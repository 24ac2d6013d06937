#pragma once
// `Evaluator`: a calculator for one-line arithmetic expressions, used by "WaveShaper2" for its
// curve formula. Names are case-insensitive. Grammar, lowest precedence first:
//   assignment  name "=" additive (sets or creates the variable; its value is the assigned value),
//               or name "=" and nothing (removes the variable)
//   additive    terms joined by + and -
//   term        factors joined by *, / and % (remainder with the dividend's sign)
//   factor      [+|-] primary [ "^" [+|-] primary ]   (the sign applies before the power, so
//               -2^2 is 4; a second "^" is left over)
//   primary     number | "(" assignment ")" | function "(" 1 to 4 arguments ")" | variable | constant
// Text after a complete expression is ignored. Numbers are runs of digits and points, read without
// regard to the process locale. Constants "pi" and "e"; 22 functions of double precision.
// Expressions and names of any length are accepted; nesting deeper than kMaxDepth is refused with
// kUnexpected, so that no text can exhaust the stack.
// One evaluator belongs to one user: its variables and its last error are its own.
// [any thread, one caller at a time]

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Evaluator
{
public:
    enum ErrorCode : int32_t
    {
        kOk = 0,
        kUnexpected = 1,         // unexpected character or token
        kMissingParenthesis = 2, // missing ")"
        kDivisionByZero = 3,     // division or remainder by zero
        kUndefinedName = 4,      // undefined variable or constant
        kNoFreeVariable = 5,     // all variable slots in use
        kUndefinedFunction = 6,
        kWrongArgumentCount = 7,
        kEmptyArgument = 8, // empty parentheses or an empty argument
        kEmptyExpression = 9,
    };
    static constexpr int32_t kMaxVariables = 50;
    static constexpr int32_t kMaxDepth = 200;

    struct Error
    {
        int32_t code = kOk;
        int32_t position = 0; // parse position in the expression where it was found
        std::string token;    // the token being read there
    };

    // Evaluates `expression`; `value` is the result, or 0 on an error. Returns the error code.
    int32_t Evaluate(std::string_view expression, double& value);
    // Sets a variable, creating it when needed; false when no slot is free.
    bool SetVariable(std::string_view name, double value);
    const Error& LastError() const { return lastError_; }

private:
    enum class TokenKind
    {
        End,
        Name,
        Delimiter,
        Number,
    };
    struct Variable
    {
        std::string name;
        double value;
    };

    void NextToken();
    bool IsDelimiter(char c) const
    {
        return token_.size() == 1 && kind_ == TokenKind::Delimiter && token_[0] == c;
    }
    void Fail(int32_t code);
    void Fail(int32_t code, const std::string& token);
    double ParseAssignment();
    double ParseAdditive();
    double ParseTerm();
    double ParseFactor();
    double ParsePrimary();
    double CallFunction(const std::string& name, const double* args, int32_t count);
    // The slot of the variable `name` (lower case), or -1.
    int32_t IndexOf(std::string_view name) const;
    void RemoveVariable(std::string_view name);

    std::vector<Variable> variables_;
    std::string text_;
    size_t position_ = 0;
    std::string token_;
    TokenKind kind_ = TokenKind::End;
    int32_t depth_ = 0;
    int32_t error_ = kOk;
    Error lastError_;
};
