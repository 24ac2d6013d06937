/*
 * Evaluates one line of arithmetic text by recursive descent, reading tokens in a single pass.
 * Evaluate lower-cases a copy of the text, reads the first token and calls ParseAssignment. That
 * goes down through ParseAdditive, ParseTerm and ParseFactor to ParsePrimary, which calls back
 * into ParseAssignment for each parenthesis and function argument. All steps share the current
 * token (token_, kind_), the read position and error_, which Fail sets only once. Each step stops
 * reading once error_ is set, and Evaluate then discards whatever value came back. Variables
 * persist from one Evaluate call to the next; the error state is reset by each call.
 */
#include "modules/builtin/shapers/evaluator.h"

#include "engine/util/number_text.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// Names must be lower case, because CallFunction compares them with the lower-cased token;
// arguments is the exact count a call must pass.
struct Function
{
    const char* name;
    int32_t arguments;
    double (*apply)(const double* args);
};

// clang-format off
constexpr Function kFunctions[] = {
    {"sin", 1, [](const double* a) { return std::sin(a[0]); }},
    {"cos", 1, [](const double* a) { return std::cos(a[0]); }},
    {"tan", 1, [](const double* a) { return std::tan(a[0]); }},
    {"asin", 1, [](const double* a) { return std::asin(a[0]); }},
    {"acos", 1, [](const double* a) { return std::acos(a[0]); }},
    {"atan", 1, [](const double* a) { return std::atan(a[0]); }},
    {"sinh", 1, [](const double* a) { return std::sinh(a[0]); }},
    {"cosh", 1, [](const double* a) { return std::cosh(a[0]); }},
    {"tanh", 1, [](const double* a) { return std::tanh(a[0]); }},
    {"exp", 1, [](const double* a) { return std::exp(a[0]); }},
    {"log", 1, [](const double* a) { return std::log(a[0]); }},
    {"log10", 1, [](const double* a) { return std::log10(a[0]); }},
    {"sqrt", 1, [](const double* a) { return std::sqrt(a[0]); }},
    {"floor", 1, [](const double* a) { return std::floor(a[0]); }},
    {"ceil", 1, [](const double* a) { return std::ceil(a[0]); }},
    {"abs", 1, [](const double* a) { return std::fabs(a[0]); }},
    {"hypot", 2, [](const double* a) { return std::hypot(a[0], a[1]); }},
    {"deg", 1, [](const double* a) { return a[0] * 57.29577951308232; }},
    {"rad", 1, [](const double* a) { return a[0] * 0.017453292519943295; }},
    {"sgn", 1, [](const double* a) { return a[0] >= 0.0 ? 1.0 : -1.0; }},
    {"min", 2, [](const double* a) { return std::min(a[0], a[1]); }},
    {"max", 2, [](const double* a) { return std::max(a[0], a[1]); }},
};
// clang-format on

constexpr int32_t kMaxArguments = 4;

// A name starts with an ASCII letter or underscore; digits may follow but not lead.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII only and independent of the C locale, so case folding is the same everywhere.
char lowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

int32_t Evaluator::Evaluate(std::string_view expression, double& value)
{
    // Lower-casing the whole text makes "PI" and "pi" one name and lets IndexOf compare exactly.
    text_.assign(expression);
    std::transform(text_.begin(), text_.end(), text_.begin(), lowerCase);
    // Variables are kept; only the state of one parse is reset.
    position_ = 0;
    depth_ = 0;
    error_ = kOk;
    lastError_ = Error{};
    // Set before parsing, so value is 0 on every return with an error.
    value = 0.0;

    NextToken();
    // A text of spaces and tabs alone yields End at once.
    if (error_ == kOk && kind_ == TokenKind::End)
        Fail(kEmptyExpression);
    double result = 0.0;
    if (error_ == kOk)
        result = ParseAssignment();
    if (error_ != kOk)
        return error_;
    value = result;
    return kOk;
}

void Evaluator::Fail(int32_t code)
{
    if (error_ != kOk)
        return; // the first error found is the one reported
    error_ = code;
    lastError_.code = code;
    // position_ is either past the token just read or at the character that failed; "1 + #" fails
    // at 4, the '#'.
    lastError_.position = static_cast<int32_t>(std::min<size_t>(position_, INT32_MAX));
    lastError_.token = token_;
}

void Evaluator::Fail(int32_t code, const std::string& token)
{
    // The token is set only when this call sets the error, because by then token_ may hold the
    // token after the name.
    const bool first = error_ == kOk;
    Fail(code);
    if (first)
        lastError_.token = token;
}

void Evaluator::NextToken()
{
    token_.clear();
    kind_ = TokenKind::End;
    // Only spaces and tabs are skipped; a line break is an unexpected character.
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
        ++position_;
    if (position_ >= text_.size())
        return;

    const char c = text_[position_];
    constexpr std::string_view kDelimiters = "%()*+,-/=^";
    // Each delimiter is one character, so "--2" reads as two minus tokens.
    if (kDelimiters.find(c) != std::string_view::npos)
    {
        kind_ = TokenKind::Delimiter;
        token_.assign(1, c);
        ++position_;
    }
    else if (isDigit(c) || c == '.')
    {
        kind_ = TokenKind::Number;
        const size_t start = position_;
        // Points are taken anywhere in the run, so "1.2.3" is one token. A letter, as in "1e3",
        // starts a new name token.
        while (position_ < text_.size() && (isDigit(text_[position_]) || text_[position_] == '.'))
            ++position_;
        token_.assign(text_, start, position_ - start);
    }
    else if (isNameStart(c))
    {
        kind_ = TokenKind::Name;
        const size_t start = position_;
        while (position_ < text_.size() && (isNameStart(text_[position_]) || isDigit(text_[position_])))
            ++position_;
        token_.assign(text_, start, position_ - start);
    }
    else
    {
        token_.assign(1, c);
        // position_ is not advanced, so the error reports the position of the offending character.
        Fail(kUnexpected);
    }
}

double Evaluator::ParseAssignment()
{
    if (kind_ == TokenKind::Name)
    {
        // Look one token ahead for "="; without it, go back and read an additive expression.
        const size_t savedPosition = position_;
        // The name is copied because NextToken overwrites token_.
        const std::string name = token_;
        NextToken();
        if (error_ == kOk && IsDelimiter('='))
        {
            NextToken();
            if (error_ != kOk)
                return 0.0;
            // "x =" followed by nothing removes x, and the whole assignment gives 0.
            if (kind_ == TokenKind::End)
            {
                RemoveVariable(name);
                return 0.0;
            }
            const double value = ParseAdditive();
            if (error_ != kOk)
                return 0.0;
            // The value is still returned, but with the error set Evaluate discards it and reports
            // 0.
            if (!SetVariable(name, value))
                Fail(kNoFreeVariable);
            return value;
        }
        if (error_ != kOk)
            return 0.0;
        // Restores the name token and the position just past it, so the next NextToken reads the
        // token after the name again, and ParseAdditive starts as if no lookahead had happened.
        position_ = savedPosition;
        token_ = name;
        kind_ = TokenKind::Name;
    }
    return ParseAdditive();
}

double Evaluator::ParseAdditive()
{
    double value = ParseTerm();
    // The loop makes + and - left-associative: 10-4-3 is (10-4)-3 = 3.
    while (error_ == kOk && (IsDelimiter('+') || IsDelimiter('-')))
    {
        const char op = token_[0];
        NextToken();
        const double right = ParseTerm();
        value = op == '+' ? value + right : value - right;
    }
    return value;
}

double Evaluator::ParseTerm()
{
    double value = ParseFactor();
    while (error_ == kOk && (IsDelimiter('*') || IsDelimiter('/') || IsDelimiter('%')))
    {
        const char op = token_[0];
        NextToken();
        const double right = ParseFactor();
        if (error_ != kOk)
            break;
        if (op == '*')
        {
            value *= right;
        }
        else if (right == 0.0)
        {
            Fail(kDivisionByZero);
        }
        else
        {
            // fmod keeps the dividend's sign: -7 % 3 gives -1, since ParseFactor bound the sign to
            // 7.
            value = op == '/' ? value / right : std::fmod(value, right);
        }
    }
    return value;
}

double Evaluator::ParseFactor()
{
    const auto readSign = [this]
    {
        double sign = 1.0;
        // At most one sign is taken; a second one reaches ParsePrimary as a delimiter and fails
        // there.
        if (IsDelimiter('+') || IsDelimiter('-'))
        {
            sign = token_[0] == '-' ? -1.0 : 1.0;
            NextToken();
        }
        return sign;
    };
    double value = readSign();
    // The sign multiplies the primary before any power, so -2^2 is (-2)^2 = 4.
    value *= ParsePrimary();
    // Only one power is read, with a primary as its exponent; in 2^3^2 the second ^2 is left over
    // and the result is 8.
    if (error_ == kOk && IsDelimiter('^'))
    {
        NextToken();
        const double sign = readSign();
        const double exponent = sign * ParsePrimary();
        value = std::pow(value, exponent);
    }
    return value;
}

double Evaluator::ParsePrimary()
{
    if (error_ != kOk)
        return 0.0;
    // Each parenthesis and each function call enters ParsePrimary once more through
    // ParseAssignment, so depth_ counts nesting, and kMaxDepth bounds the stack used.
    if (depth_ >= kMaxDepth)
    {
        Fail(kUnexpected);
        return 0.0;
    }
    // The guard gives back depth_ on every return below.
    struct DepthGuard
    {
        int32_t& depth;
        explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(depth_);

    if (kind_ == TokenKind::Number)
    {
        const double value = parseDouble(token_);
        NextToken();
        return value;
    }
    if (IsDelimiter('('))
    {
        NextToken();
        // Empty parentheses, "()", count as an empty argument.
        if (IsDelimiter(')'))
        {
            Fail(kEmptyArgument);
            return 0.0;
        }
        const double value = ParseAssignment();
        if (error_ != kOk)
            return 0.0;
        if (!IsDelimiter(')'))
        {
            Fail(kMissingParenthesis);
            return 0.0;
        }
        NextToken();
        return value;
    }
    if (kind_ == TokenKind::Name)
    {
        const std::string name = token_;
        NextToken();
        if (error_ != kOk)
            return 0.0;
        // A name followed by "(" is always a call, even when a variable of that name exists.
        if (IsDelimiter('('))
        {
            NextToken();
            // Arguments beyond kMaxArguments are still parsed, so their syntax is checked, but
            // they are not stored.
            double args[kMaxArguments] = {};
            int32_t count = 0;
            while (error_ == kOk)
            {
                // An argument missing before a comma or the closing parenthesis, as in max(,1) or
                // max(1,), fails here.
                if (kind_ == TokenKind::End || IsDelimiter(',') || IsDelimiter(')'))
                {
                    Fail(kEmptyArgument);
                    break;
                }
                const double arg = ParseAssignment();
                if (count < kMaxArguments)
                    args[count] = arg;
                ++count; // counted past the limit, so that too many arguments are refused below
                if (error_ != kOk || !IsDelimiter(','))
                    break;
                NextToken();
            }
            if (error_ != kOk)
                return 0.0;
            if (!IsDelimiter(')'))
            {
                Fail(kMissingParenthesis);
                return 0.0;
            }
            NextToken();
            return CallFunction(name, args, count);
        }
        // Variables are looked up before the constants, so a variable named pi hides the constant.
        if (const int32_t index = IndexOf(name); index >= 0)
            return variables_[static_cast<size_t>(index)].value;
        if (name == "pi")
            return kPi;
        if (name == "e")
            return kE;
        // The name is passed on because token_ now holds the token after it.
        Fail(kUndefinedName, name);
        return 0.0;
    }
    Fail(kUnexpected);
    return 0.0;
}

double Evaluator::CallFunction(const std::string& name, const double* args, int32_t count)
{
    // Linear search over the table by exact name; the first match decides.
    for (const Function& function : kFunctions)
    {
        if (name != function.name)
            continue;
        // With more than four arguments, count is beyond every arity in the table, so such a call
        // is refused here.
        if (count != function.arguments)
        {
            Fail(kWrongArgumentCount, name);
            return 0.0;
        }
        return function.apply(args);
    }
    Fail(kUndefinedFunction, name);
    return 0.0;
}

int32_t Evaluator::IndexOf(std::string_view name) const
{
    for (size_t i = 0; i < variables_.size(); ++i)
    {
        if (variables_[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool Evaluator::SetVariable(std::string_view name, double value)
{
    // Lower-cased here because callers outside Evaluate may pass any case, such as "X".
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerCase);
    if (const int32_t index = IndexOf(lower); index >= 0)
    {
        variables_[static_cast<size_t>(index)].value = value;
        return true;
    }
    // An existing variable is updated even when all kMaxVariables slots are in use; only a new one
    // needs a free slot.
    if (static_cast<int32_t>(variables_.size()) >= kMaxVariables)
        return false;
    variables_.push_back(Variable{std::move(lower), value});
    return true;
}

void Evaluator::RemoveVariable(std::string_view name)
{
    // Compares exactly, so the name must be lower case, as it is when it comes from the parsed
    // text. An unknown name leaves the list unchanged, and the other variables keep their order.
    variables_.erase(std::remove_if(variables_.begin(), variables_.end(),
                                    [name](const Variable& variable) { return variable.name == name; }),
                     variables_.end());
}
