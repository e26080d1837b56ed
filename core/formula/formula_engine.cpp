#include "core/formula/formula_engine.h"

#include <cfenv>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/formula/formula_fpu.h"
#include "core/formula/formula_host.h"

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
// What a channel reads in the test evaluation: (n + 1) x 1e-11 + this, so
// that no channel is 0 and no two channels are equal.
constexpr double kTestValue = 1.213141516;
constexpr double kTrigZero = 1e-11;
constexpr double kMaxCalcValue = 3e32;

// Precedences; inside n levels of parentheses 10 x n is added to all but the
// running sum's.
constexpr int kPrecRunningSum = 1;
constexpr int kPrecAddSub = 2;
constexpr int kPrecMulDiv = 3;
constexpr int kPrecPower = 4;
constexpr int kPrecNegate = 5;
constexpr int kPrecFunction = 6;
constexpr int kPrecPerDepth = 10;

struct TokenEntry {
  char name[6];
  int kind;
  int code;
  double number;
};

// Entries: 0-9 channel names of the current language, 10-19 "CH1".."CH10",
// 20-29 the names of the language used before, 30 DT, 31 E, 32 PI, 33-37 the
// operators, 38-39 the parentheses, 40-50 the functions, 51 the running sum.
constexpr int kEntryCurrentNames = 0;
constexpr int kEntryFixedNames = 10;
constexpr int kEntryPreviousNames = 20;

// The SI factor of every range of the selected tables (RangeFactor), made
// again when other tables are selected. The tables are constant data.
struct RangeFactors {
  const FunctionEntry* functions = nullptr;
  const QuantityEntry* quantities = nullptr;
  int functionCount = -1, quantityCount = -1;
  std::vector<double> factors;  // ranges 0 .. functionCount
  const double* data = nullptr;  // of factors
  size_t count = 0;
};

struct FormulaEngineState {
  TokenEntry table[kChannelTokenNames];
  int evaluating = 0;  // refuses a second evaluation from a nested loop
  RangeFactors factors;
  // The model and the host, whose state lives for the whole program: held
  // here so that an evaluation does not look them up each time.
  const ChannelModelState* model = &ChannelModel();
  const FormulaHost* host = &FormulaServices();
};

void SetChannelNames(TokenEntry* entries, const char* base) {
  for (int n = 0; n < kInputChannels; ++n) {
    snprintf(entries[n].name, sizeof entries[n].name, "%s%d", base, n + 1);
    entries[n].kind = kTkChannel;
    entries[n].code = n;
    entries[n].number = 0;
  }
}

FormulaEngineState MakeEngineState() {
  FormulaEngineState s;
  SetChannelNames(s.table + kEntryCurrentNames, "CH");
  SetChannelNames(s.table + kEntryFixedNames, "CH");
  SetChannelNames(s.table + kEntryPreviousNames, "CH");
  struct Fixed {
    const char* name;
    int kind;
    int code;
    double number;
  };
  static const Fixed fixed[] = {
      {"DT", kTkChannel, kDtChannelCode, 0},
      {"E", kTkNumber, 0, kE},
      {"PI", kTkNumber, 0, kPi},
      {"/", kTkOperator, kOpDiv, 0},
      {"*", kTkOperator, kOpMul, 0},
      {"-", kTkOperator, kOpSub, 0},
      {"+", kTkOperator, kOpAdd, 0},
      {"^", kTkOperator, kOpPow, 0},
      {"(", kTkParenthesis, 0, 0},
      {")", kTkParenthesis, 1, 0},
      {"SIN", kTkFunction, kFnSin, 0},
      {"ASIN", kTkFunction, kFnAsin, 0},
      {"COS", kTkFunction, kFnCos, 0},
      {"ACOS", kTkFunction, kFnAcos, 0},
      {"TAN", kTkFunction, kFnTan, 0},
      {"ATAN", kTkFunction, kFnAtan, 0},
      {"LN", kTkFunction, kFnLn, 0},
      {"LG", kTkFunction, kFnLg, 0},
      {"SGN", kTkFunction, kFnSgn, 0},
      {"ABS", kTkFunction, kFnAbs, 0},
      {"DB", kTkFunction, kFnDb, 0},
      {"SUM:", kTkRunningSum, 0, 0},
  };
  static_assert(30 + sizeof fixed / sizeof fixed[0] == kChannelTokenNames, "token table size");
  for (unsigned i = 0; i < sizeof fixed / sizeof fixed[0]; ++i) {
    TokenEntry& e = s.table[30 + i];
    snprintf(e.name, sizeof e.name, "%s", fixed[i].name);
    e.kind = fixed[i].kind;
    e.code = fixed[i].code;
    e.number = fixed[i].number;
  }
  return s;
}

FormulaEngineState g_engine = MakeEngineState();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Exponent of an SI prefix letter, 0 for any other character.
int PrefixExponent(char c) {
  switch (c) {
    case 'p': return -12;
    case 'n': return -9;
    case kMicroSign:
    case 'u': return -6;
    case 'm': return -3;
    case 'k': return 3;
    case 'M': return 6;
    case 'G': return 9;
    case 'T': return 12;
    default: return 0;
  }
}

int LookUpName(const char* text, int length) {
  for (int i = 0; i < kChannelTokenNames; ++i) {
    const char* name = g_engine.table[i].name;
    if (static_cast<int>(strlen(name)) != length || length == 0) continue;
    int k = 0;
    while (k < length && UpperAscii(text[k]) == UpperAscii(name[k])) ++k;
    if (k == length) return i;
  }
  return -1;
}

// Reads a number token from text[i]: digits, points and commas (a comma reads
// as a point), then an exponent or an SI prefix letter. Returns the end.
int ReadNumber(const char* text, int i, CalcToken* t) {
  char buf[64];
  int n = 0;
  int digits = 0, points = 0;
  bool bad = false;
  int j = i;
  while (IsDigit(text[j]) || text[j] == '.' || text[j] == ',') {
    if (IsDigit(text[j]))
      ++digits;
    else
      ++points;
    if (j - i < kMaxTokenText)
      buf[n++] = text[j] == ',' ? '.' : text[j];
    else
      bad = true;
    ++j;
  }
  if (text[j] == 'E' || text[j] == 'e') {
    ++j;
    buf[n++] = 'E';
    if (text[j] == '+' || text[j] == '-') buf[n++] = text[j++];
    int expDigits = 0;
    while (IsDigit(text[j])) {
      if (n < 40)
        buf[n++] = text[j];
      else
        bad = true;
      ++expDigits;
      ++j;
    }
    if (expDigits == 0) bad = true;
  } else if (int e = PrefixExponent(text[j])) {
    n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "E%d", e);
    ++j;
  }
  buf[n] = 0;
  t->kind = kTkNumber;
  t->length = j - i;
  if (bad || digits == 0 || points > 1) {
    t->status = kTokenBadNumber;
    return j;
  }
  char* end = nullptr;
  double v = strtod(buf, &end);
  if (!end || *end || !std::isfinite(v)) {
    t->status = kTokenBadNumber;
    return j;
  }
  t->number = v;
  t->status = kTokenOk;
  return j;
}

// ---------------------------------------------------------------------------
// Compilation

enum Previous { kPrevStart, kPrevNumber, kPrevOperator, kPrevNegate, kPrevFunction, kPrevRunningSum };

struct StackEntry {
  CompiledToken token;
  int precedence;
};

struct Compiler {
  CompiledToken out[kMaxFormulaTokens];
  int outCount = 0;
  StackEntry stack[kMaxFormulaTokens];
  int depth = 0;  // of the operator stack

  void Append(const CompiledToken& t) { out[outCount++] = t; }

  void PopOne() {
    const CompiledToken& t = stack[--depth].token;
    // A unary minus right before a plain number is folded into the number.
    if (t.Kind == kCtNegate && outCount > 0 && out[outCount - 1].Kind == kCtNumber) {
      out[outCount - 1].Number = -out[outCount - 1].Number;
      return;
    }
    Append(t);
  }
  void PopWhile(int precedence) {
    while (depth > 0 && stack[depth - 1].precedence >= precedence) PopOne();
  }
  void Push(const CompiledToken& t, int precedence) { stack[depth++] = {t, precedence}; }
};

int ShowCompileError(void* owner, int textId, const char* text, const CalcToken& t) {
  if (!owner) return 0;
  char argument[32];
  argument[0] = 0;
  if (textId == text_id::kFormulaUnknownName || textId == text_id::kFormulaBadNumber ||
      textId == text_id::kFormulaOrderError) {
    int n = t.length > 0 ? t.length : 1;
    if (n > 27) n = 27;
    int len = static_cast<int>(strnlen(text + t.start, static_cast<size_t>(n)));
    snprintf(argument, sizeof argument, "\"%.*s\"", len, text + t.start);
  }
  return FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, textId, argument);
}

CompiledToken MakeToken(int32_t kind, int32_t code) {
  CompiledToken t;
  t.Kind = kind;
  t.Number = 0;
  t.Code = code;
  return t;
}

CompiledToken MakeNumber(double v) {
  CompiledToken t;
  t.Kind = kCtNumber;
  t.Number = v;
  return t;
}

// The x87 unit of the 32-bit Windows build keeps values in registers with a
// wider exponent and mantissa. Every value the stack holds is rounded to a
// double, as in the native build, so that "CH1-CH1" is 0 in both and both
// show the same digits.
#if defined(__i386__) && !defined(__SSE2_MATH__)
inline double AsDouble(double x) {
  volatile double stored = x;
  return stored;
}
#else
inline double AsDouble(double x) { return x; }
#endif

// An infinite or NaN intermediate is a fault. The guard's flag can only be
// set inside library code (the math-error hook) or by the signal handler,
// which the masked exceptions keep quiet, so it is read after functions and
// powers, and once more at the end.
bool IsInfiniteOrNan(double v) { return !(std::fabs(v) <= DBL_MAX); }

// A function of the formula language by its code; an unknown code leaves
// the value as it is.
template <int Code>
inline double Function(double x) {
  double r;
  switch (Code) {
    case kFnSin: r = std::sin(x * kDegToRad); break;
    case kFnCos: r = std::cos(x * kDegToRad); break;
    case kFnTan: r = std::tan(x * kDegToRad); break;
    case kFnAsin: r = std::asin(x) * kRadToDeg; break;
    case kFnAcos: r = std::acos(x) * kRadToDeg; break;
    case kFnAtan: r = std::atan(x) * kRadToDeg; break;
    case kFnLn: return std::log(x);
    case kFnLg: return std::log10(x);
    case kFnSgn: return x >= 0 ? 1.0 : -1.0;
    case kFnAbs: return std::fabs(x);
    case kFnDb: return 20.0 * std::log10(x);
    default: return x;
  }
  // sin(180) is 1.2e-16 in binary; the display wants 0.
  if (std::fabs(r) < kTrigZero) r = 0;
  return r;
}

double ApplyFunction(int code, double x) {
  switch (code) {
    case kFnSin: return Function<kFnSin>(x);
    case kFnAsin: return Function<kFnAsin>(x);
    case kFnCos: return Function<kFnCos>(x);
    case kFnAcos: return Function<kFnAcos>(x);
    case kFnTan: return Function<kFnTan>(x);
    case kFnAtan: return Function<kFnAtan>(x);
    case kFnLn: return Function<kFnLn>(x);
    case kFnLg: return Function<kFnLg>(x);
    case kFnSgn: return Function<kFnSgn>(x);
    case kFnAbs: return Function<kFnAbs>(x);
    case kFnDb: return Function<kFnDb>(x);
    default: return x;
  }
}

// The SI factor of a reading's range: its value is kept in the quantity's
// base unit (millivolts, ...), formulas work in plain units.
double RangeFactor(const ChannelModelState& model, int range) {
  if (!model.Functions || !model.Quantities) return 1.0;
  if (range < 0 || range > model.FunctionCount) return 1.0;
  if (range == model.FunctionCount - 1) return 1.0;  // "LUT": the table's own unit
  int q = model.Functions[range].Quantity;
  if (q < 0 || q >= model.QuantityCount) return 1.0;
  return model.Quantities[q].BaseFactor;
}

// The factors of the model's tables, brought up to date.
const RangeFactors& CurrentRangeFactors(const ChannelModelState& model) {
  RangeFactors& f = g_engine.factors;
  if (f.functions != model.Functions || f.functionCount != model.FunctionCount ||
      f.quantities != model.Quantities || f.quantityCount != model.QuantityCount) {
    f.functions = model.Functions;
    f.functionCount = model.FunctionCount;
    f.quantities = model.Quantities;
    f.quantityCount = model.QuantityCount;
    f.factors.assign(model.FunctionCount >= 0 ? static_cast<size_t>(model.FunctionCount) + 1 : 0, 1.0);
    for (size_t r = 0; r < f.factors.size(); ++r) f.factors[r] = RangeFactor(model, static_cast<int>(r));
    f.data = f.factors.data();
    f.count = f.factors.size();
  }
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------

int GetCalcToken(const char* text, CalcToken* t) {
  *t = CalcToken{};
  t->entry = -1;
  int i = 0;
  while (text[i] && static_cast<unsigned char>(text[i]) <= 32) ++i;
  t->start = i;
  if (!text[i]) {
    t->status = kTokenEnd;
    return i;
  }
  char c = text[i];
  if (IsDigit(c) || c == '.' || c == ',') return ReadNumber(text, i, t);

  int j = i + 1;
  if (IsLetter(c)) {
    while (IsLetter(text[j]) || IsDigit(text[j])) ++j;
    if (text[j] == ':') ++j;
  }
  t->length = j - i;
  int entry = t->length <= kMaxTokenText ? LookUpName(text + i, t->length) : -1;
  if (entry < 0) {
    t->status = kTokenUnknownName;
    return j;
  }
  const TokenEntry& e = g_engine.table[entry];
  t->status = kTokenOk;
  t->entry = entry;
  t->kind = e.kind;
  t->code = e.code;
  t->number = e.number;
  return j;
}

int CompileFormula(void* owner, const char* text, CompiledToken* tokens) {
  if (!text) text = "";
  // A stored formula holds at most 128 characters. A longer text is refused
  // as a whole, with the caret at the first character that does not fit: a
  // caller that cut it would otherwise store a different formula than the one
  // compiled.
  if (strnlen(text, kMaxFormulaLength + 1) > static_cast<size_t>(kMaxFormulaLength)) {
    CalcToken none{};
    ShowCompileError(owner, text_id::kFormulaTooManyTokens, text, none);
    return ~kMaxFormulaLength;
  }
  Compiler c;
  Previous prev = kPrevStart;
  int parens = 0;
  int pos = 0;
  for (;;) {
    CalcToken t;
    int used = GetCalcToken(text + pos, &t);
    t.start += pos;
    int errorAt = t.start;
    if (t.status == kTokenEnd) {
      pos += used;
      break;
    }
    int error = 0;
    if (t.status == kTokenUnknownName)
      error = text_id::kFormulaUnknownName;
    else if (t.status == kTokenBadNumber)
      error = text_id::kFormulaBadNumber;
    else if (c.outCount + c.depth >= kMaxFormulaTokens)
      error = text_id::kFormulaTooManyTokens;
    if (!error) {
      const int lift = kPrecPerDepth * parens;
      bool afterOperand = prev == kPrevNumber;
      switch (t.kind) {
        case kTkNumber:
        case kTkChannel:
          if (afterOperand || prev == kPrevFunction) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.Append(t.kind == kTkNumber ? MakeNumber(t.number) : MakeToken(kCtChannel, t.code));
          prev = kPrevNumber;
          break;
        case kTkOperator:
          if (t.code == kOpSub && (prev == kPrevStart || prev == kPrevOperator)) {
            c.PopWhile(kPrecNegate + lift);
            c.Push(MakeToken(kCtNegate, 0), kPrecNegate + lift);
            prev = kPrevNegate;
            break;
          }
          if (!afterOperand) {
            error = text_id::kFormulaOrderError;
            break;
          }
          {
            int p = t.code == kOpPow                         ? kPrecPower
                    : (t.code == kOpMul || t.code == kOpDiv) ? kPrecMulDiv
                                                             : kPrecAddSub;
            c.PopWhile(p + lift);
            c.Push(MakeToken(kCtOperator, t.code), p + lift);
          }
          prev = kPrevOperator;
          break;
        case kTkFunction:
          if (afterOperand || prev == kPrevFunction) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.PopWhile(kPrecFunction + lift);
          c.Push(MakeToken(kCtFunction, t.code), kPrecFunction + lift);
          prev = kPrevFunction;
          break;
        case kTkParenthesis:
          if (t.code == 0) {
            if (afterOperand) {
              error = text_id::kFormulaOrderError;
              break;
            }
            if (parens >= kMaxFormulaDepth) {
              error = text_id::kFormulaTooDeep;
              break;
            }
            ++parens;
            prev = kPrevStart;
          } else {
            if (!afterOperand || parens == 0) {
              error = text_id::kFormulaParenthesisError;
              break;
            }
            --parens;
            prev = kPrevNumber;
          }
          break;
        case kTkRunningSum:
          // Only at the start of the formula or right after "(".
          if (prev != kPrevStart) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.Push(MakeToken(kCtRunningSum, 0), kPrecRunningSum);
          prev = kPrevRunningSum;
          break;
        default: error = text_id::kFormulaUnknownToken; break;
      }
    }
    if (error) {
      ShowCompileError(owner, error, text, t);
      return ~errorAt;
    }
    pos += used;
  }
  // An open parenthesis at the end is an error: the operators still on the
  // stack would otherwise be lost and a part of the formula evaluate.
  if (parens > 0) {
    CalcToken none{};
    ShowCompileError(owner, text_id::kFormulaOpenParenthesis, text, none);
    return ~pos;
  }
  while (c.depth > 0) c.PopOne();

  if (c.outCount > 0) {
    double v;
    int r = EvaluateFormula(&v, c.out, c.outCount, nullptr, 0);
    if (r == 0 || r == -1) {
      if (owner)
        FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, text_id::kFormulaNotEvaluable, "");
      return -1;
    }
    if (r == -2 && owner)
      FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, text_id::kFormulaArithmeticFault, "");
  }
  memcpy(tokens, c.out, sizeof(CompiledToken) * static_cast<size_t>(c.outCount));
  return c.outCount;
}

namespace {

// The value a channel token reads: the channel's main value in plain units,
// or in the test evaluation (no state) (n + 1) x 1e-11 + kTestValue. 1, or
// the evaluation's result for a channel without a usable value.
inline int ReadChannel(unsigned c, const CalcState* state, const ChannelModelState& model, double* v) {
  if (!state) {
    *v = (c + 1) * 1e-11 + kTestValue;
    return 1;
  }
  if (c == static_cast<unsigned>(kDtChannelCode)) {
    *v = state->Slots[kCalcSlotDt].Value;
    return *v < kCalcNoValue ? 1 : -3;
  }
  const SampleValue& s = state->Slots[c];
  if (s.State != kStateValid) return s.State == kStateOverload ? -2 : -3;
  *v = s.Value * RangeFactor(model, s.Range);
  return 1;
}

// a op b for an operator code 1..5, rounded to a double.
template <int32_t Code>
inline double Arithmetic(double a, double b) {
  double r;
  switch (Code) {
    case kOpAdd: r = a + b; break;
    case kOpSub: r = a - b; break;
    case kOpMul: r = a * b; break;
    case kOpDiv: r = a / b; break;
    default: r = std::pow(a, b); break;
  }
  return AsDouble(r);
}

// Arithmetic; rc becomes -2 when a power raised a fault the guard saw.
template <int32_t Code>
inline double OperateWith(double a, double b, const FpuGuardState& guard, int* rc) {
  const double r = Arithmetic<Code>(a, b);
  if (Code == kOpPow && guard.fault) *rc = -2;
  return r;
}

inline double Operate(int32_t code, double a, double b, const FpuGuardState& guard, int* rc) {
  switch (code) {
    case kOpAdd: return OperateWith<kOpAdd>(a, b, guard, rc);
    case kOpSub: return OperateWith<kOpSub>(a, b, guard, rc);
    case kOpMul: return OperateWith<kOpMul>(a, b, guard, rc);
    case kOpDiv: return OperateWith<kOpDiv>(a, b, guard, rc);
    default: return OperateWith<kOpPow>(a, b, guard, rc);
  }
}

// The running sum step on the value v of the formula after "SUM:". 1 with the
// new value in *v, or the evaluation's result.
inline int AddRunningSum(double* v, const CalcState* state, int k) {
  if (!state) {
    *v = 1e-11 + kTestValue;
    return 1;
  }
  if (!(*v < kCalcNoValue)) return -3;
  if (k < 0 || k >= kCalcChannels) return -1;
  *v = AsDouble(*v + state->Slots[kCalcSlotSums + k].Value);
  if (IsInfiniteOrNan(*v)) return -2;
  // A sum carried from an unknown start (slot at 1e100, no data to replay)
  // is itself unknown, not a number out of range.
  if (!(*v < kCalcNoValue)) return -3;
  return 1;
}

// The tokens one by one, for any token sequence. The result code with the
// value in *value.
int InterpretTokens(double* value, const CompiledToken* tokens, int count, const CalcState* state, int k,
                    const FpuGuardState& guard) {
  const ChannelModelState& model = ChannelModel();
  // The value stack keeps its top in a register: below[] holds the values
  // under it, n counts all values including the top.
  double below[kMaxFormulaTokens];
  double top = 0;
  int n = 0;
  int rc = 1;
  for (int i = 0; i < count; ++i) {
    const CompiledToken& t = tokens[i];
    double v;
    switch (t.Kind) {
      case kCtNumber: v = t.Number; break;
      case kCtChannel: {
        const unsigned c = static_cast<unsigned>(t.Code);
        if (c > static_cast<unsigned>(kDtChannelCode)) return -1;
        rc = ReadChannel(c, state, model, &v);
        if (rc != 1) return rc;
        break;
      }
      case kCtOperator:
        if (n < 2) return -1;
        if (t.Code < kOpAdd || t.Code > kOpPow) return -1;
        top = Operate(t.Code, below[n - 2], top, guard, &rc);
        --n;
        if (rc != 1 || IsInfiniteOrNan(top)) return -2;
        continue;
      case kCtFunction:
        if (n < 1) return -1;
        top = AsDouble(ApplyFunction(t.Code, top));
        if (IsInfiniteOrNan(top) || guard.fault) return -2;
        continue;
      case kCtNegate:
        if (n < 1) return -1;
        top = -top;
        continue;
      case kCtRunningSum:
        if (n < 1) return -1;
        rc = AddRunningSum(&top, state, k);
        if (rc != 1) return rc;
        continue;
      default: return -1;
    }
    // Push v (numbers and channels).
    if (n > 0) below[n - 1] = top;
    top = AsDouble(v);
    ++n;
  }
  if (n != 1) return -1;
  *value = top;
  return 1;
}

// The guard around one evaluation (CheckFPError 1, -1 and 0), with the
// platform's share done by FpuEvaluationBegin and FpuEvaluationEnd. When a
// caller already holds the guard (CheckFPError 1 around a driver's dialog,
// whose message loop may repaint views that evaluate), the evaluation leaves
// it installed and keeps the fault that it has recorded so far apart from its
// own.
struct EvaluationGuard {
  int (*driverGuard)(int);
  FpuGuardState* guard;  // read per operation: held once
  bool nested;
  std::sig_atomic_t outerFault;
};

inline EvaluationGuard BeginEvaluation() {
  g_engine.evaluating = 1;
  EvaluationGuard g{g_engine.host->driverFpError, &FpuGuard(), false, 0};
  g.nested = g.guard->active != 0;
  if (g.nested) {
    g.outerFault = g.guard->fault || FpuTakePendingFault();
  } else {
    FpuEvaluationBegin();
    if (g.driverGuard) g.driverGuard(1);
  }
  g.guard->fault = 0;
  return g;
}

// Ends the evaluation that gave rc and value: rc turned into -2 when the
// guard saw a fault, the value stored when it is 1.
inline int EndEvaluation(const EvaluationGuard& g, int rc, double value, double* result) {
  FpuGuardState& guard = *g.guard;
  // The unit's flags and the driver's guard catch what the per-step checks
  // cannot see (a fault inside a function that still gave a number). The
  // driver's guard is removed before the engine's, in the reverse order of
  // their installation, so that the signal handler from before the
  // evaluation is the one left. A nested evaluation asks only the unit: the
  // driver's flag then still holds whatever its own code caused.
  if (g.nested) {
    if (FpuTakePendingFault()) guard.fault = 1;
  } else {
    if (g.driverGuard) {
      // The driver's guard reads the unit's flags as well and may count
      // some that are no fault (an inexact or underflowing result). The
      // engine takes its own reading of them first and hands the driver a
      // clean unit, so the driver adds only what its own hooks recorded.
      if (FpuTakePendingFault()) guard.fault = 1;
      std::feclearexcept(FE_ALL_EXCEPT);
      if (g.driverGuard(-1)) guard.fault = 1;
      g.driverGuard(0);
    }
    if (FpuEvaluationEnd()) guard.fault = 1;
  }
  if (rc == 1 && guard.fault) rc = -2;
  if (rc == 1) *result = value;
  guard.fault = g.outerFault;
  g_engine.evaluating = 0;
  return rc;
}

// Runs an evaluation under the floating-point guard: the result code of
// `body` (which stores its value), turned into -2 when the guard saw a fault.
template <class Body>
int Guarded(double* result, Body body) {
  const EvaluationGuard g = BeginEvaluation();
  double value = 0;
  const int rc = body(&value, *g.guard);
  return EndEvaluation(g, rc, value, result);
}

// Steps of a compiled formula. The value being worked on (the accumulator)
// stays in a register; every other value sits in a slot of the program's
// value array: the input channels at their codes (DT at 10), the formula's
// numbers after them, then one slot per stack position for a value put aside
// while another part of the formula is worked out. A step names its operands
// by slot, so that a channel or number needs no step of its own, and every
// operator and function has kinds of its own, so that a step needs one
// dispatch.
//
// An operator checks its result for an infinity or NaN, as the token-by-token
// evaluation does, except where the result goes straight on into "+", "-" or
// "*" and no running sum comes in between: such a result carries the
// infinity or NaN on into the next check, which then gives the same -2.
enum : int32_t {
  kStepAccWith = 0,                             // acc = acc o v[B]: + operator code - 1
  kStepWithAcc = kStepAccWith + 5,              // acc = v[A] o acc
  kStepBoth = kStepWithAcc + 5,                 // v[Keep] = acc; acc = v[A] o v[B]
  kStepUnchecked = kStepBoth + 5,               // + any of the three: without the check
  kStepFunctionOfAcc = kStepUnchecked + 15,     // acc = f(acc): + function code
  kStepFunctionOf = kStepFunctionOfAcc + 11,    // v[Keep] = acc; acc = f(v[A])
  kStepLoad = kStepFunctionOf + 11,             // v[Keep] = acc; acc = v[A]
  kStepNegate,
  kStepRunningSum,
  kStepEnd,
};
enum : int32_t {
  kSlotDt = kDtChannelCode,
  kSlotFirstNumber = kSlotDt + 1,
  kSlotFirstHeld = kSlotFirstNumber + kMaxFormulaTokens,  // + stack position
  kSlotScratch = kSlotFirstHeld + kMaxFormulaTokens,      // a Keep with nothing to keep
};
static_assert(kSlotScratch + 1 == FormulaProgram::kValueSlots, "the value slots of a program");

// A compiled formula on a state, under the guard. The inputs are read first;
// where all have a value, the steps do what InterpretTokens does in the same
// order. Where one has none, the result depends on the order of the steps,
// so the tokens are evaluated one by one instead.
int RunProgram(double* result, FormulaProgram& program, const CalcState& state, int k) {
  const EvaluationGuard g = BeginEvaluation();
  const FpuGuardState& guard = *g.guard;
  double value = 0;
  int rc = 1;
  double acc = 0;
  const FormulaProgram::Step* s = program.Steps;
  {
    const RangeFactors& f = CurrentRangeFactors(*g_engine.model);
    const double* const factors = f.data;
    const size_t factorCount = f.count;
    double* const v = program.Values;
    const char* const slots = reinterpret_cast<const char*>(&state);
    const FormulaProgram::Input* in = program.Inputs;
    // One input: its slot's value in plain units, or no value.
#define VT_READ(i)                                                                            \
  case i + 1: {                                                                               \
    const SampleValue& x = *reinterpret_cast<const SampleValue*>(slots + in[i].Offset);      \
    if (x.State != kStateValid) goto by_tokens;                                               \
    const size_t range = static_cast<size_t>(static_cast<unsigned>(x.Range));                 \
    v[in[i].Code] = AsDouble(x.Value * (range < factorCount ? factors[range] : 1.0));         \
  }                                                                                           \
    [[fallthrough]];
    static_assert(kInputChannels == 10, "a read for every input");
    switch (program.InputCount) {
      VT_READ(9)
      VT_READ(8)
      VT_READ(7)
      VT_READ(6)
      VT_READ(5)
      VT_READ(4)
      VT_READ(3)
      VT_READ(2)
      VT_READ(1)
      VT_READ(0)
      default: break;
    }
#undef VT_READ
    if (program.ReadsDt) {
      v[kSlotDt] = state.Slots[kCalcSlotDt].Value;
      if (!(v[kSlotDt] < kCalcNoValue)) goto by_tokens;
    }
  }
  {
    double* const v = program.Values;
    // Each step goes straight on to the next one's code (the steps end with
    // kStepEnd): one indirect jump a step, which the processor predicts for a
    // formula evaluated record after record.
#define VT_OPERATOR_LABELS(mode) &&mode##_1, &&mode##_2, &&mode##_3, &&mode##_4, &&mode##_5
#define VT_FUNCTION_LABELS(mode)                                                                         \
  &&mode##_0, &&mode##_1, &&mode##_2, &&mode##_3, &&mode##_4, &&mode##_5, &&mode##_6, &&mode##_7, \
      &&mode##_8, &&mode##_9, &&mode##_10
    static const void* const kSteps[] = {
        VT_OPERATOR_LABELS(acc_with),   VT_OPERATOR_LABELS(with_acc),   VT_OPERATOR_LABELS(both),
        VT_OPERATOR_LABELS(acc_with_u), VT_OPERATOR_LABELS(with_acc_u), VT_OPERATOR_LABELS(both_u),
        VT_FUNCTION_LABELS(function_of_acc), VT_FUNCTION_LABELS(function_of),
        &&load, &&negate, &&running_sum, &&end,
    };
#undef VT_FUNCTION_LABELS
#undef VT_OPERATOR_LABELS
    static_assert(sizeof kSteps / sizeof kSteps[0] == kStepEnd + 1, "a label for every kind of step");
    static_assert(kOpAdd == 1 && kOpSub == 2 && kOpMul == 3 && kOpDiv == 4 && kOpPow == 5, "operator codes");
    static_assert(kFnSin == 0 && kFnDb == 10, "function codes");
#define VT_NEXT() goto* kSteps[(++s)->Kind]
#define VT_FAIL(code) \
  do {                \
    rc = code;        \
    goto done;        \
  } while (0)
    goto* kSteps[s->Kind];

    // An operator's result: a fault where it is infinite or NaN, or where a
    // power made the guard see one.
#define VT_OPERATOR(mode, code, check, keep, left, right)                                  \
  mode##_##code:                                                                           \
    keep;                                                                                  \
    acc = Arithmetic<code>(left, right);                                                   \
    if ((check || code == kOpPow) && (IsInfiniteOrNan(acc) || (code == kOpPow && guard.fault))) \
      VT_FAIL(-2);                                                                         \
    VT_NEXT();
#define VT_OPERATORS(mode, check, keep, left, right) \
  VT_OPERATOR(mode, 1, check, keep, left, right)     \
  VT_OPERATOR(mode, 2, check, keep, left, right)     \
  VT_OPERATOR(mode, 3, check, keep, left, right)     \
  VT_OPERATOR(mode, 4, check, keep, left, right)     \
  VT_OPERATOR(mode, 5, check, keep, left, right)
    VT_OPERATORS(acc_with, true, (void)0, acc, v[s->B])
    VT_OPERATORS(with_acc, true, (void)0, v[s->A], acc)
    VT_OPERATORS(both, true, v[s->Keep] = acc, v[s->A], v[s->B])
    VT_OPERATORS(acc_with_u, false, (void)0, acc, v[s->B])
    VT_OPERATORS(with_acc_u, false, (void)0, v[s->A], acc)
    VT_OPERATORS(both_u, false, v[s->Keep] = acc, v[s->A], v[s->B])
#undef VT_OPERATORS
#undef VT_OPERATOR

#define VT_FUNCTION(mode, code, keep, x)                    \
  mode##_##code:                                            \
    keep;                                                   \
    acc = AsDouble(Function<code>(x));                      \
    if (IsInfiniteOrNan(acc) || guard.fault) VT_FAIL(-2);   \
    VT_NEXT();
#define VT_FUNCTIONS(mode, keep, x) \
  VT_FUNCTION(mode, 0, keep, x)     \
  VT_FUNCTION(mode, 1, keep, x)     \
  VT_FUNCTION(mode, 2, keep, x)     \
  VT_FUNCTION(mode, 3, keep, x)     \
  VT_FUNCTION(mode, 4, keep, x)     \
  VT_FUNCTION(mode, 5, keep, x)     \
  VT_FUNCTION(mode, 6, keep, x)     \
  VT_FUNCTION(mode, 7, keep, x)     \
  VT_FUNCTION(mode, 8, keep, x)     \
  VT_FUNCTION(mode, 9, keep, x)     \
  VT_FUNCTION(mode, 10, keep, x)
    VT_FUNCTIONS(function_of_acc, (void)0, acc)
    VT_FUNCTIONS(function_of, v[s->Keep] = acc, v[s->A])
#undef VT_FUNCTIONS
#undef VT_FUNCTION

  load:
    v[s->Keep] = acc;
    acc = v[s->A];
    VT_NEXT();
  negate:
    acc = -acc;
    VT_NEXT();
  running_sum:
    rc = AddRunningSum(&acc, &state, k);
    if (rc != 1) goto done;
    VT_NEXT();
#undef VT_FAIL
#undef VT_NEXT
  end:
    value = acc;
    goto done;
  }
by_tokens:
  rc = InterpretTokens(&value, program.Tokens, program.TokenCount, &state, k, guard);
done:
  return EndEvaluation(g, rc, value, result);
}

}  // namespace

int EvaluateFormula(double* result, const CompiledToken* tokens, int count, const CalcState* state, int k) {
  if (count <= 0 || count > kMaxFormulaTokens || g_engine.evaluating) return 0;
  return Guarded(result, [&](double* value, const FpuGuardState& guard) {
    return InterpretTokens(value, tokens, count, state, k, guard);
  });
}

namespace {

// A token is well formed for the compiled steps: a channel 0..9 or DT, an
// operator or function of the language, a negation or running sum. Any
// other token leaves the formula to the token-by-token evaluation.
bool KnownToken(const CompiledToken& t) {
  switch (t.Kind) {
    case kCtNumber:
    case kCtNegate:
    case kCtRunningSum: return true;
    case kCtChannel: return static_cast<unsigned>(t.Code) <= static_cast<unsigned>(kDtChannelCode);
    case kCtOperator: return t.Code >= kOpAdd && t.Code <= kOpPow;
    case kCtFunction: return t.Code >= kFnSin && t.Code <= kFnDb;
    default: return false;
  }
}

// Operands a token takes from the stack.
int OperandCount(const CompiledToken& t) {
  switch (t.Kind) {
    case kCtOperator: return 2;
    case kCtFunction:
    case kCtNegate:
    case kCtRunningSum: return 1;
    default: return 0;
  }
}

// Replaces every part of the formula made of numbers alone ("2*PI",
// "sin(30)") by its value, worked out by the engine's own evaluation under
// the guard, so that it is the value every evaluation computed before. A part
// that faults stays as it is and faults where it did. Writes the tokens to
// out and returns their count; 0 when the tokens are not well formed.
int FoldNumbers(const CompiledToken* tokens, int count, CompiledToken* out) {
  struct Entry {
    bool constant;
    int start;  // of its tokens in out
  };
  Entry stack[kMaxFormulaTokens];
  int n = 0;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const CompiledToken& t = tokens[i];
    if (!KnownToken(t)) return 0;
    const int operands = OperandCount(t);
    if (n < operands) return 0;
    n -= operands;
    Entry e{t.Kind == kCtNumber, used};
    if (operands > 0) {
      e.start = stack[n].start;
      e.constant = t.Kind != kCtRunningSum && stack[n].constant && (operands == 1 || stack[n + 1].constant);
    }
    out[used++] = t;
    if (e.constant && operands > 0) {
      double value;
      if (EvaluateFormula(&value, out + e.start, used - e.start, nullptr, 0) == 1) {
        used = e.start;
        out[used++] = MakeNumber(value);
      } else {
        e.constant = false;
      }
    }
    stack[n++] = e;
  }
  return n == 1 ? used : 0;
}

// Turns well-formed tokens into steps. The stack of the token-by-token
// evaluation is followed at compile time: each entry is a slot or the
// accumulator, and the accumulator is put aside in its stack position's slot
// when a step needs it for another value. false when the tokens would not
// leave one value.
bool CompileSteps(const CompiledToken* tokens, int count, FormulaProgram& p) {
  constexpr int32_t kInAccumulator = -1;
  int32_t stack[kMaxFormulaTokens];  // slot, or kInAccumulator
  int n = 0;
  int accAt = -1;  // stack position of the accumulator's value
  int steps = 0;
  auto step = [&](int32_t kind, int32_t a, int32_t b, int32_t keep) {
    p.Steps[steps++] = FormulaProgram::Step{kind, a, b, keep};
  };
  // The slot where a step that loads the accumulator keeps its old value.
  auto keep = [&]() -> int32_t {
    if (accAt < 0) return kSlotScratch;
    const int32_t slot = kSlotFirstHeld + accAt;
    stack[accAt] = slot;
    accAt = -1;
    return slot;
  };
  auto result = [&]() {
    accAt = n;
    stack[n++] = kInAccumulator;
  };
  // Each token's consumer, and whether a running sum is among the tokens
  // of each part, for the operators that may leave their check to the next.
  int consumer[kMaxFormulaTokens];
  bool hasSum[kMaxFormulaTokens];
  {
    int parts[kMaxFormulaTokens];  // token ending each part on the stack
    int m = 0;
    for (int i = 0; i < count; ++i) {
      const int operands = OperandCount(tokens[i]);
      if (m < operands) return false;
      consumer[i] = -1;
      hasSum[i] = tokens[i].Kind == kCtRunningSum;
      for (int j = 0; j < operands; ++j) {
        const int part = parts[--m];
        consumer[part] = i;
        hasSum[i] = hasSum[i] || hasSum[part];
      }
      parts[m++] = i;
    }
  }
  auto checked = [&](int i) {
    const int c = consumer[i];
    if (tokens[i].Code == kOpPow || c < 0 || tokens[c].Kind != kCtOperator) return true;
    if (tokens[c].Code != kOpAdd && tokens[c].Code != kOpSub && tokens[c].Code != kOpMul) return true;
    // Between an operator and its consumer come the steps of the right
    // operand, when it is the left one.
    return c - 1 != i && hasSum[c - 1];
  };
  bool inputs[kInputChannels] = {};
  int numbers = 0;
  for (int i = 0; i < count; ++i) {
    const CompiledToken& t = tokens[i];
    const int operands = OperandCount(t);
    if (n < operands) return false;
    n -= operands;
    const int32_t x = operands > 0 ? stack[n] : 0;
    switch (t.Kind) {
      case kCtNumber:
        p.Values[kSlotFirstNumber + numbers] = t.Number;
        stack[n++] = kSlotFirstNumber + numbers++;
        continue;
      case kCtChannel:
        if (t.Code == kDtChannelCode) {
          p.ReadsDt = 1;
        } else if (!inputs[t.Code]) {
          inputs[t.Code] = true;
          const int32_t offset = static_cast<int32_t>(offsetof(CalcState, Slots) + sizeof(SampleValue) * static_cast<size_t>(t.Code));
          p.Inputs[p.InputCount++] = FormulaProgram::Input{t.Code, offset};
        }
        stack[n++] = t.Code;
        continue;
      case kCtOperator: {
        int32_t y = stack[n + 1];
        int32_t code = t.Code;
        // A division by a power of two is the multiplication by its inverse,
        // to the bit, where the inverse is a normal number: both round the
        // same exact quotient.
        if (code == kOpDiv && y >= kSlotFirstNumber && y < kSlotFirstHeld) {
          int exponent;
          const double inverse = 1.0 / p.Values[y];
          if (std::fabs(std::frexp(p.Values[y], &exponent)) == 0.5 && std::fpclassify(inverse) == FP_NORMAL) {
            p.Values[kSlotFirstNumber + numbers] = inverse;
            y = kSlotFirstNumber + numbers++;
            code = kOpMul;
          }
        }
        const int32_t o = code - kOpAdd + (checked(i) ? 0 : kStepUnchecked);
        if (x == kInAccumulator)
          step(kStepAccWith + o, 0, y, 0);
        else if (y == kInAccumulator)
          step(kStepWithAcc + o, x, 0, 0);
        else
          step(kStepBoth + o, x, y, keep());
        break;
      }
      case kCtFunction:
        if (x == kInAccumulator)
          step(kStepFunctionOfAcc + t.Code, 0, 0, 0);
        else
          step(kStepFunctionOf + t.Code, x, 0, keep());
        break;
      default:  // negation and running sum
        if (x != kInAccumulator) step(kStepLoad, x, 0, keep());
        step(t.Kind == kCtNegate ? kStepNegate : kStepRunningSum, 0, 0, 0);
        break;
    }
    result();
  }
  if (n != 1) return false;
  if (stack[0] != kInAccumulator) step(kStepLoad, stack[0], 0, kSlotScratch);
  step(kStepEnd, 0, 0, 0);
  p.StepCount = steps;
  return true;
}

}  // namespace

int PrepareFormula(FormulaProgram* program, const CompiledToken* tokens, int count) {
  FormulaProgram& p = *program;
  p.TokenCount = count > 0 && count <= kMaxFormulaTokens ? count : 0;
  if (p.TokenCount) std::memcpy(p.Tokens, tokens, sizeof(CompiledToken) * static_cast<size_t>(p.TokenCount));
  p.StepCount = 0;
  p.InputCount = 0;
  p.ReadsDt = 0;
  CompiledToken folded[kMaxFormulaTokens];
  const int n = FoldNumbers(p.Tokens, p.TokenCount, folded);
  if (n == 0 || !CompileSteps(folded, n, p)) p.StepCount = 0;
  return p.StepCount > 0 ? 1 : 0;
}

int EvaluatePrepared(double* result, FormulaProgram& program, const CalcState* state, int k) {
  // The test evaluation (no state) and formulas without compiled steps go
  // token by token.
  if (program.StepCount == 0 || !state)
    return EvaluateFormula(result, program.Tokens, program.TokenCount, state, k);
  if (g_engine.evaluating) return 0;
  return RunProgram(result, program, *state, k);
}

int FormatCalcSample(SampleValue* s, double value, int digits) {
  s->Range = ChannelModel().FunctionCount;
  s->Coupling = ' ';
  if (!(value >= -kMaxCalcValue && value <= kMaxCalcValue)) {
    snprintf(s->Text, sizeof s->Text, " -E-");
    s->State = kStateEmpty;
    return 0;
  }
  s->Value = value;
  s->State = kStateValid;
  s->Text[0] = 0;
  int nd = digits <= 0 ? 7 : (digits > 10 ? 10 : digits);

  // "%.*e" rounds to nd significant digits the same way in both builds.
  char buf[40];
  snprintf(buf, sizeof buf, "%.*e", nd - 1, value);
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  char digitText[16];
  int n = 0;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p) && n < nd) digitText[n++] = *p;
  int e = (*p == 'e') ? atoi(p + 1) + 1 : 1;
  digitText[n] = 0;

  bool zero = value == 0 || e < -32;
  if (zero) {
    s->Value = 0;
    s->Mantissa = 0;
    s->DecPos = 0;
    s->Exp3 = 0;
    if (digits > 0) snprintf(s->Text, sizeof s->Text, " 0");
    return 1;
  }

  int m, power;
  if (e <= 0) {
    m = 3 - ((-e) % 3);
    power = (e - 3) / 3;
  } else {
    m = ((e - 1) % 3) + 1;
    power = (e - 1) / 3;
  }
  // Mantissa: the first seven digits, padded with zeros.
  int32_t mantissa = 0;
  for (int i = 0; i < 7; ++i) mantissa = mantissa * 10 + (i < n ? digitText[i] - '0' : 0);
  s->Mantissa = negative ? -mantissa : mantissa;
  s->DecPos = m - 1;
  s->Exp3 = power;
  if (digits <= 0) return 1;
  if (mantissa == 0) {
    snprintf(s->Text, sizeof s->Text, " 0");
    return 1;
  }
  // A sign, at most ten digits, the separator and an exponent from E-33 to
  // E306 (values nearer zero are zero above): 16 characters, within the field.
  char text[sizeof s->Text];
  int t = 0;
  text[t++] = negative ? '-' : ' ';
  int shown = nd > m ? nd : m;  // fewer digits than before the point: pad with zeros
  for (int i = 0; i < shown; ++i) {
    if (i == m) text[t++] = DecimalSeparator();
    text[t++] = i < n ? digitText[i] : '0';
  }
  text[t] = 0;
  if (power != 0) snprintf(text + t, sizeof text - static_cast<size_t>(t), "E%d", 3 * power);
  snprintf(s->Text, sizeof s->Text, "%s", text);
  return 1;
}

void ClearCalcSlots(CalcState* state, double value) {
  for (int i = kCalcSlotDt; i < kCalcStateSlots; ++i) state->Slots[i].Value = value;
}

int CheckFPError(int mode) {
  if (mode > 0) {
    FpuGuardInstall();
    FpuGuard().fault = 0;
  } else if (mode == 0) {
    FpuGuardRemove();
    FpuGuard().fault = 0;
  } else if (FpuTakePendingFault()) {
    FpuGuard().fault = 1;
  }
  if (int (*const driverGuard)(int) = FormulaServices().driverFpError) {
    // As around an evaluation: the unit's flags are the engine's to judge
    // (an inexact result is no fault), the driver adds what its hooks saw.
    if (mode < 0 && FpuTakePendingFault()) FpuGuard().fault = 1;
    std::feclearexcept(FE_ALL_EXCEPT);
    if (driverGuard(mode)) FpuGuard().fault = 1;
  }
  return FpuGuard().fault ? 1 : 0;
}

void UpdateChannelTokenNames(const char* channelWord) {
  TokenEntry* t = g_engine.table;
  for (int n = 0; n < kInputChannels; ++n) t[kEntryPreviousNames + n] = t[kEntryCurrentNames + n];
  // The first three characters of the language's word for "channel". A word
  // that the token reader could not read back as a name falls back to "CH".
  char base[4] = {0, 0, 0, 0};
  int n = 0;
  bool readable = channelWord != nullptr;
  while (readable && n < 3 && channelWord[n]) {
    if (!IsLetter(channelWord[n])) readable = false;
    base[n] = channelWord[n];
    ++n;
  }
  if (!readable || n == 0) snprintf(base, sizeof base, "CH");
  SetChannelNames(t + kEntryCurrentNames, base);
}

const char* ChannelTokenName(int n) {
  if (n < 0 || n >= kInputChannels) return "";
  return g_engine.table[kEntryCurrentNames + n].name;
}

const char* TokenTableName(int i) {
  if (i < 0 || i >= kChannelTokenNames) return "";
  return g_engine.table[i].name;
}
