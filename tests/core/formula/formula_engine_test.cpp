#include "core/formula/formula_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <cfenv>
#if defined(_WIN32)
#include <float.h>
#else
#include <fenv.h>
#endif
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/formula/formula_fpu.h"
#include "core/formula/formula_host.h"
#include "tests/core/formula/formula_test_support.h"

namespace {

int g_owner;  // any non-null owner makes compilation show its errors
void* const kOwner = &g_owner;

class FormulaTest : public testing::Test {
 protected:
  void SetUp() override {
    savedModel_ = ChannelModel();
    // Current and previous channel names "CH1".."CH10".
    UpdateChannelTokenNames(nullptr);
    UpdateChannelTokenNames(nullptr);
    memset(&state_, 0, sizeof state_);
    ClearCalcSlots(&state_, kCalcNoValue);
  }
  void TearDown() override {
    UpdateChannelTokenNames(nullptr);
    UpdateChannelTokenNames(nullptr);
    ChannelModel() = savedModel_;
  }

  // Sets input channel n to a valid reading without a range factor.
  void SetInput(int n, double value, int state = kStateValid) {
    state_.Slots[n].Value = value;
    state_.Slots[n].State = state;
    state_.Slots[n].Range = -1;
  }

  // Compiles silently and evaluates on state_; the result or NAN with rc.
  double Eval(const char* formula, int* rc = nullptr) {
    CompiledToken tokens[kMaxFormulaTokens];
    int count = CompileFormula(nullptr, formula, tokens);
    EXPECT_GT(count, 0) << formula;
    double v = NAN;
    int r = count > 0 ? EvaluateBoth(&v, tokens, count, 0) : 0;
    if (rc) *rc = r;
    return r == 1 ? v : NAN;
  }

  // Evaluates token by token and prepared; both must give the same result
  // to the bit.
  int EvaluateBoth(double* v, const CompiledToken* tokens, int count, int k) {
    double token = NAN, prepared = NAN;
    const int rc = EvaluateFormula(&token, tokens, count, &state_, k);
    FormulaProgram program;
    PrepareFormula(&program, tokens, count);
    EXPECT_EQ(EvaluatePrepared(&prepared, program, &state_, k), rc);
    if (rc == 1) {
      EXPECT_EQ(std::memcmp(&token, &prepared, sizeof token), 0) << token << " " << prepared;
    }
    *v = token;
    return rc;
  }

  vt_test::FormulaMessages messages_;
  CalcState state_;
  ChannelModelState savedModel_;
};

// Reverse Polish text of compiled tokens: numbers with %g, channels as CHn.
std::string Rpn(const CompiledToken* t, int count) {
  static const char* const ops[] = {"?", "+", "-", "*", "/", "^"};
  static const char* const fns[] = {"sin", "asin", "cos", "acos", "tan", "atan",
                                    "ln",  "lg",   "sgn", "abs",  "db"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    char piece[32];
    switch (t[i].Kind) {
      case kCtNumber: snprintf(piece, sizeof piece, "%g", t[i].Number); break;
      case kCtChannel:
        if (t[i].Code == kDtChannelCode)
          snprintf(piece, sizeof piece, "DT");
        else
          snprintf(piece, sizeof piece, "CH%d", t[i].Code + 1);
        break;
      case kCtOperator: snprintf(piece, sizeof piece, "%s", ops[t[i].Code]); break;
      case kCtFunction: snprintf(piece, sizeof piece, "%s", fns[t[i].Code]); break;
      case kCtNegate: snprintf(piece, sizeof piece, "neg"); break;
      case kCtRunningSum: snprintf(piece, sizeof piece, "sum"); break;
      default: snprintf(piece, sizeof piece, "?"); break;
    }
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::string Compiled(const char* formula) {
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, formula, tokens);
  if (count < 0) return "error " + std::to_string(count);
  return Rpn(tokens, count);
}

TEST_F(FormulaTest, CompilesToReversePolishOrder) {
  struct Case {
    const char* formula;
    const char* rpn;
  } cases[] = {
      {"2^3^2", "2 3 ^ 2 ^"},     // equal precedence associates to the left
      {"-CH1^2", "CH1 neg 2 ^"},  // the unary minus binds more tightly than "^"
      {"-5*CH1", "-5 CH1 *"},     // folded into the number
      {"(CH1+CH2)*CH3", "CH1 CH2 + CH3 *"},
      {"CH1*(CH2+CH3)", "CH1 CH2 CH3 + *"},
      {"SUM:CH1*2", "CH1 2 * sum"},
      {"2^-3", "2 -3 ^"},
      {"-(CH1+2)", "CH1 2 + neg"},
      {"sin(30)^2", "30 sin 2 ^"},
      {"ch1 + Ch2 * cH3", "CH1 CH2 CH3 * +"},
      {"CH10/dt", "CH10 DT /"},
      {"  ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.formula), c.rpn) << c.formula;
}

TEST_F(FormulaTest, ReadsNumbersWithPrefixesCommasAndExponents) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"2k", 2000},
      {"1,5", 1.5},
      {"2.5m", 0.0025},
      {"3\xB5", 3e-6},
      {"3u", 3e-6},
      {"4p", 4e-12},
      {"1M", 1e6},
      {"2G", 2e9},
      {"1T", 1e12},
      {"7n", 7e-9},
      {".5", 0.5},
      {"1e3", 1000},
      {"1E-3", 0.001},
      {"2e+2", 200},
      {"E", 2.718281828459045},
      {"pi", 3.141592653589793},
  };
  for (const Case& c : cases) {
    CalcToken t;
    GetCalcToken(c.text, &t);
    EXPECT_EQ(t.status, kTokenOk) << c.text;
    EXPECT_EQ(t.kind, kTkNumber) << c.text;
    EXPECT_DOUBLE_EQ(t.number, c.value) << c.text;
  }
  for (const char* bad : {"1.5.2", "1,5.2", "1e", "1E+", "2e400", ".", "1234567890123456789012"}) {
    CalcToken t;
    GetCalcToken(bad, &t);
    EXPECT_EQ(t.status, kTokenBadNumber) << bad;
  }
}

TEST_F(FormulaTest, TokenReaderSkipsBlanksAndReportsEnd) {
  CalcToken t;
  int used = GetCalcToken("  \t sum:CH1", &t);
  EXPECT_EQ(t.status, kTokenOk);
  EXPECT_EQ(t.kind, kTkRunningSum);
  EXPECT_EQ(t.start, 4);
  EXPECT_EQ(used, 8);
  GetCalcToken(" \r\n", &t);
  EXPECT_EQ(t.status, kTokenEnd);
  GetCalcToken("SUM", &t);  // the running sum needs its colon
  EXPECT_EQ(t.status, kTokenUnknownName);
  GetCalcToken("\xE4", &t);  // a byte above 127 is no name
  EXPECT_EQ(t.status, kTokenUnknownName);
  EXPECT_EQ(t.length, 1);
}

TEST_F(FormulaTest, EvaluatesOperatorsAndFunctionsInDegrees) {
  SetInput(0, 3);
  SetInput(1, -4);
  struct Case {
    const char* formula;
    double value;
  } cases[] = {
      {"2^3^2", 64},    {"-CH1^2", 9},    {"-5*CH1", -15}, {"(CH1+CH2)*2", -2}, {"10-2-3", 5},
      {"12/3/2", 2},    {"sin(30)", 0.5}, {"asin(1)", 90}, {"sin(180)", 0},     {"cos(90)", 0},
      {"tan(45)", 1},   {"acos(0)", 90},  {"atan(1)", 45}, {"lg(1000)", 3},     {"ln(e)", 1},
      {"db(10)", 20},   {"sgn(CH2)", -1}, {"sgn(0)", 1},   {"abs(CH2)", 4},     {"2k/CH1", 2000.0 / 3},
      {"CH1*-CH2", 12}, {"2^-1", 0.5},    {"-(CH1)", -3},
  };
  for (const Case& c : cases) {
    int rc = 0;
    double v = Eval(c.formula, &rc);
    EXPECT_EQ(rc, 1) << c.formula;
    EXPECT_NEAR(v, c.value, 1e-12) << c.formula;
  }
  // sin(180) is exactly 0, not 1.2e-16.
  EXPECT_EQ(Eval("sin(180)"), 0.0);
}

TEST_F(FormulaTest, ArithmeticFaultsGiveAnErrorResultAndTheProgramGoesOn) {
  SetInput(0, 0);
  SetInput(1, -1);
  for (const char* f : {"1/CH1", "lg(CH1)", "ln(CH2)", "lg(CH2)", "asin(2)", "acos(-2)", "CH1/CH1", "10^400",
                        "1e300*1e300", "CH1^-1", "CH2^0.5", "db(CH1)"}) {
    int rc = 0;
    Eval(f, &rc);
    EXPECT_EQ(rc, -2) << f;
  }
  // A good formula still evaluates, and a fresh guard starts without a fault.
  int rc = 0;
  EXPECT_DOUBLE_EQ(Eval("2*3", &rc), 6);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(CheckFPError(1), 0);
  EXPECT_EQ(CheckFPError(-1), 0);
  EXPECT_EQ(CheckFPError(0), 0);
}

TEST_F(FormulaTest, InputStatesDecideTheResult) {
  SetInput(0, 1);
  SetInput(1, 1, kStateOverload);
  SetInput(2, 1, kStateNoValue);
  SetInput(3, 1, kStateEmpty);
  int rc = 0;
  Eval("CH1+CH2", &rc);
  EXPECT_EQ(rc, -2);  // overload
  Eval("CH1+CH3", &rc);
  EXPECT_EQ(rc, -3);  // no value
  Eval("CH4", &rc);
  EXPECT_EQ(rc, -3);
  Eval("CH1/DT", &rc);
  EXPECT_EQ(rc, -3);  // DT unknown
  state_.Slots[kCalcSlotDt].Value = 0.5;
  EXPECT_DOUBLE_EQ(Eval("CH1/DT", &rc), 2);
}

TEST_F(FormulaTest, ChannelValuesAreTakenInPlainUnits) {
  ChannelModel().Family = kFamilyI;
  SelectFunctionTables();
  // Family I: entry 3 is "mV" DC, entry 4 " V" DC; values are kept in mV.
  state_.Slots[0] = SampleValue{};
  state_.Slots[0].State = kStateValid;
  state_.Slots[0].Range = 3;
  state_.Slots[0].Value = 250;  // 250 mV
  state_.Slots[1] = state_.Slots[0];
  state_.Slots[1].Range = 4;
  state_.Slots[1].Value = 1500;  // 1.5 V, kept as 1500 mV
  EXPECT_NEAR(Eval("CH1"), 0.25, 1e-15);
  EXPECT_NEAR(Eval("CH2"), 1.5, 1e-15);
  // Scaled values are plain doubles in both builds: equal terms cancel to 0.
  state_.Slots[1].Value = 1234.567;
  EXPECT_EQ(Eval("CH2-CH2"), 0.0);
  EXPECT_EQ(Eval("CH2/3*7-CH2/3*7"), 0.0);
  // The linearisation pseudo-function keeps the table's own value.
  state_.Slots[1].Value = 1500;
  state_.Slots[1].Range = ChannelModel().FunctionCount - 1;
  EXPECT_DOUBLE_EQ(Eval("CH2"), 1500);
}

TEST_F(FormulaTest, RunningSumAddsTheLastResult) {
  SetInput(0, 2);
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, "SUM:CH1*2", tokens);
  ASSERT_EQ(count, 4);
  state_.Slots[kCalcSlotSums + 3].Value = 10;
  double v = 0;
  EXPECT_EQ(EvaluateBoth(&v, tokens, count, 3), 1);
  EXPECT_DOUBLE_EQ(v, 14);
  // A sum without a known start is unknown (" ---"), not out of range.
  state_.Slots[kCalcSlotSums + 3].Value = kCalcNoValue;
  EXPECT_EQ(EvaluateBoth(&v, tokens, count, 3), -3);
  state_.Slots[kCalcSlotSums + 3].Value = 10;
  SetInput(0, 2e100);
  EXPECT_EQ(EvaluateBoth(&v, tokens, count, 3), -3);
  SetInput(0, 1e308);  // the doubled term overflows
  EXPECT_EQ(EvaluateBoth(&v, tokens, count, 3), -2);
}

TEST_F(FormulaTest, CompileErrorsNameTheMessageAndPosition) {
  struct Case {
    const char* formula;
    int message;
    int position;
    const char* argument;
  } cases[] = {
      {"CH1+foo", text_id::kFormulaUnknownName, 4, "\"foo\""},
      {"CH1 + CH11", text_id::kFormulaUnknownName, 6, "\"CH11\""},
      {"2*1.5.2", text_id::kFormulaBadNumber, 2, "\"1.5.2\""},
      {"CH1 CH2", text_id::kFormulaOrderError, 4, "\"CH2\""},
      {"*2", text_id::kFormulaOrderError, 0, "\"*\""},
      {"sin 30", text_id::kFormulaOrderError, 4, "\"30\""},
      {"2(3)", text_id::kFormulaOrderError, 1, "\"(\""},
      {"CH1+SUM:CH2", text_id::kFormulaOrderError, 4, "\"SUM:\""},
      {"--2", text_id::kFormulaOrderError, 1, "\"-\""},
      {"((((((((( 1)))))))))", text_id::kFormulaTooDeep, 8, ""},
      {"()", text_id::kFormulaParenthesisError, 1, ""},
      {"CH1)", text_id::kFormulaParenthesisError, 3, ""},
      {"(CH1", text_id::kFormulaOpenParenthesis, 4, ""},
      {"(CH1+CH2", text_id::kFormulaOpenParenthesis, 8, ""},
      {"CH1*\xB0"
       "C",
       text_id::kFormulaUnknownName, 4, "\"\xB0\""},
      {"CH1+aVeryLongNameThatGoesOnAndOnAndOn", text_id::kFormulaUnknownName, 4,
       "\"aVeryLongNameThatGoesOnAndO\""},
  };
  for (const Case& c : cases) {
    messages_.shown.clear();
    CompiledToken tokens[kMaxFormulaTokens];
    tokens[0].Kind = 99;
    int r = CompileFormula(kOwner, c.formula, tokens);
    EXPECT_EQ(r, ~c.position) << c.formula;
    ASSERT_EQ(messages_.shown.size(), 1u) << c.formula;
    EXPECT_EQ(messages_.shown[0].id, c.message) << c.formula;
    EXPECT_EQ(messages_.shown[0].argument, c.argument) << c.formula;
    EXPECT_EQ(tokens[0].Kind, 99) << "no partial output for " << c.formula;
    // Without an owner the same error is silent.
    messages_.shown.clear();
    EXPECT_EQ(CompileFormula(nullptr, c.formula, tokens), ~c.position);
    EXPECT_TRUE(messages_.shown.empty());
  }
}

TEST_F(FormulaTest, FiftyTokensAtMost) {
  std::string sum = "CH1";
  for (int i = 2; i <= 25; ++i) sum += "+CH" + std::to_string((i - 1) % 10 + 1);
  CompiledToken tokens[kMaxFormulaTokens];
  EXPECT_EQ(CompileFormula(kOwner, sum.c_str(), tokens), 49);
  EXPECT_TRUE(messages_.shown.empty());
  std::string longer = sum + "+CH1";  // 51 tokens: the 51st fails
  int r = CompileFormula(kOwner, longer.c_str(), tokens);
  EXPECT_EQ(r, ~static_cast<int>(sum.size() + 1));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].id, text_id::kFormulaTooManyTokens);
}

TEST_F(FormulaTest, TextsBeyond128CharactersAreTooLong) {
  CompiledToken tokens[kMaxFormulaTokens];
  // 128 characters with few tokens still compile.
  std::string fits = "CH1" + std::string(121, ' ') + "+CH2";
  ASSERT_EQ(fits.size(), 128u);
  EXPECT_EQ(CompileFormula(kOwner, fits.c_str(), tokens), 3);
  EXPECT_TRUE(messages_.shown.empty());
  // One more character: refused whole, never its first 128 characters.
  for (const std::string& text : {fits + "0", std::string(200, '1')}) {
    messages_.shown.clear();
    tokens[0].Kind = 99;
    EXPECT_EQ(CompileFormula(kOwner, text.c_str(), tokens), ~128);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].id, text_id::kFormulaTooManyTokens);
    EXPECT_EQ(tokens[0].Kind, 99);
  }
}

// Generated texts of formula pieces and stray bytes: every one either fails
// to compile or gives a complete formula whose evaluation ends with one value.
TEST_F(FormulaTest, AnyTextCompilesWholeOrNotAtAll) {
  static const char* const pieces[] = {
      "CH1", "ch10", "CH11", "DT",   "SUM:", "sum", "(",     ")",   "+",     "-",
      "*",   "/",    "^",    "sin",  "ASIN", "ln",  "db",    "abs", "sgn",   "pi",
      "E",   "2",    "0",    "1.5",  "3k",   "1e9", "1.2.3", ".",   ",",     " ",
      "\t",  "\xB5", "\xE4", "\x80", "\xFF", "x",   "#",     ":",   "1e999", "99999999999999999999999"};
  const int kinds = static_cast<int>(sizeof pieces / sizeof pieces[0]);
  for (int n = 0; n < kInputChannels; ++n) SetInput(n, n + 0.5);
  state_.Slots[kCalcSlotDt].Value = 0.1;
  ClearCalcSlots(&state_, 0);
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  int compiled = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = next() % 40;
    for (int i = 0; i < count; ++i) text += pieces[next() % kinds];
    CompiledToken tokens[kMaxFormulaTokens];
    const int r = CompileFormula(nullptr, text.c_str(), tokens);
    ASSERT_LE(r, kMaxFormulaTokens) << text;
    if (r < -1) {
      ASSERT_LE(~r, static_cast<int>(text.size())) << text;
    } else if (r > 0) {
      ++compiled;
      double v = 0;
      const int rc = EvaluateBoth(&v, tokens, r, 0);
      ASSERT_TRUE(rc == 1 || rc == -2) << text << " gave " << rc;
    }
  }
  EXPECT_GT(compiled, 100);  // the pieces do make formulas
}

// Formulas of every construct of the language, evaluated on inputs of
// every state and on ranges with and without a unit factor: the compiled
// evaluation gives the token-by-token result to the bit, faults and missing
// inputs included, and so does any token sequence, compiled or not.
TEST_F(FormulaTest, PreparedFormulasGiveTheTokenByTokenResults) {
  ChannelModel().Family = kFamilyI;
  SelectFunctionTables();
  unsigned seed = 2024;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  static const char* const kNumbers[] = {"0", "1", "2", "0.5", "3,25", "1e3", "2.5e-7", "7k", "4m", "9u",
                                         "1e308", "1e-320", "360", "180", "90", "PI", "E", "100", ".5", "12345.678"};
  static const char* const kFunctions[] = {"sin", "asin", "cos", "acos", "tan", "atan",
                                           "ln",  "lg",   "sgn", "abs",  "db"};
  static const char* const kOperators[] = {"+", "-", "*", "/", "^"};
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    const int pick = depth > 3 ? next(3) : next(8);
    switch (pick) {
      case 0: return kNumbers[next(20)];
      case 1: return next(12) == 0 ? "DT" : "CH" + std::to_string(1 + next(10));
      case 2: return "-" + expression(depth + 1);
      case 3: return std::string(kFunctions[next(11)]) + "(" + expression(depth + 1) + ")";
      case 4: return (next(6) == 0 ? "(SUM:" : "(") + expression(depth + 1) + ")";
      default: return expression(depth + 1) + kOperators[next(5)] + expression(depth + 1);
    }
  };
  // Input values: plain, zero, negative, huge, tiny; states and ranges.
  static const double kValues[] = {0, 1, -1, 2.5, -1234.5678, 1e300, -1e300, 1e-300, 90, 1500, 1e100, 7};
  auto randomState = [&] {
    for (int c = 0; c < kInputChannels; ++c) {
      SampleValue& s = state_.Slots[c];
      static const int kStates[] = {kStateValid, kStateValid, kStateValid, kStateValid,
                                    kStateOverload, kStateNoValue, kStateEmpty};
      s.State = kStates[next(7)];
      s.Value = kValues[next(12)];
      s.Range = next(5) == 0 ? -1 : next(ChannelModel().FunctionCount + 3) - 1;
    }
    state_.Slots[kCalcSlotDt].Value = next(4) == 0 ? kCalcNoValue : kValues[next(12)];
    for (int k = 0; k < kCalcChannels; ++k)
      state_.Slots[kCalcSlotSums + k].Value = next(4) == 0 ? kCalcNoValue : kValues[next(12)];
  };
  int results[4] = {};
  for (int formulas = 0; formulas < 50000;) {
    std::string text = (next(10) == 0 ? "SUM:" : "") + expression(0);
    CompiledToken tokens[kMaxFormulaTokens];
    const int count = CompileFormula(nullptr, text.c_str(), tokens);
    if (count <= 0) continue;  // too long or too deep
    ++formulas;
    FormulaProgram program;
    ASSERT_EQ(PrepareFormula(&program, tokens, count), 1) << text;  // every compiled formula has steps
    for (int trial = 0; trial < 4; ++trial) {
      randomState();
      // Every input with a value: the compiled steps run to the end.
      if (trial == 0) {
        for (int c = 0; c < kInputChannels; ++c) state_.Slots[c].State = kStateValid;
        if (!(state_.Slots[kCalcSlotDt].Value < kCalcNoValue)) state_.Slots[kCalcSlotDt].Value = 0.25;
      }
      const int k = next(12) - 1;
      double token = NAN, fast = NAN;
      const int rc = EvaluateFormula(&token, tokens, count, &state_, k);
      ASSERT_EQ(EvaluatePrepared(&fast, program, &state_, k), rc) << text;
      if (rc == 1) {
        ASSERT_EQ(std::memcmp(&token, &fast, sizeof token), 0) << text << ": " << token << " " << fast;
      }
      ++results[rc == 1 ? 0 : -rc];
    }
  }
  // Every kind of result was met.
  for (int r : results) EXPECT_GT(r, 100);

  // Token sequences as no compiler makes them: wrong counts, unknown kinds
  // and codes, operators without operands.
  for (int round = 0; round < 20000; ++round) {
    CompiledToken tokens[kMaxFormulaTokens];
    const int count = 1 + next(12);
    for (int i = 0; i < count; ++i) {
      tokens[i].Kind = next(9) - 1;
      if (tokens[i].Kind == kCtNumber)
        tokens[i].Number = kValues[next(12)];
      else
        tokens[i].Code = next(14) - 1;
    }
    FormulaProgram program;
    PrepareFormula(&program, tokens, count);
    randomState();
    const int k = next(12) - 1;
    double token = NAN, fast = NAN;
    const int rc = EvaluateFormula(&token, tokens, count, &state_, k);
    ASSERT_EQ(EvaluatePrepared(&fast, program, &state_, k), rc) << round;
    if (rc == 1) {
      ASSERT_EQ(std::memcmp(&token, &fast, sizeof token), 0) << round;
    }
  }
}

// The compiled form works out parts made of numbers alone once, turns a
// division by a power of two into a multiplication and leaves some checks to
// the next operator; none of it changes a result or which fault is met first.
TEST_F(FormulaTest, CompiledFormulasKeepTheOrderOfFaults) {
  struct Case {
    const char* formula;
    double ch1, ch2;  // ch2 < 0: CH2 without a value
    double sum;       // running sum of channel 0
    int rc;
    double value;
  };
  static const Case kCases[] = {
      {"2*PI*CH1", 3, 1, 0, 1, 2 * 3.141592653589793 * 3},
      {"sin(30)+CH1", 1, 1, 0, 1, 0.49999999999999994 + 1},
      {"CH1/4+CH2/0.5", 1, 3, 0, 1, 6.25},
      {"CH1/1e-320", 1, 1, 0, -2, 0},         // the inverse is no number
      {"1/0+CH2", 1, -1, 0, -2, 0},           // the fault is met first
      {"CH2+1/0", 1, -1, 0, -3, 0},           // the missing input is met first
      // The running sum applies last: the overflow comes before it.
      {"(SUM:CH2)+CH1*1e308*10", 1, 1, kCalcNoValue, -2, 0},
      {"(SUM:CH2)+CH1*10", 1, 1, kCalcNoValue, -3, 0},
      {"1/(CH1*1e308*10)", 1, 1, 0, -2, 0},  // the infinity is a fault though 1/inf is 0
  };
  for (const Case& c : kCases) {
    SetInput(0, c.ch1);
    SetInput(1, c.ch2 < 0 ? 0 : c.ch2, c.ch2 < 0 ? kStateNoValue : kStateValid);
    state_.Slots[kCalcSlotSums].Value = c.sum;
    CompiledToken tokens[kMaxFormulaTokens];
    const int count = CompileFormula(nullptr, c.formula, tokens);
    ASSERT_GT(count, 0) << c.formula;
    double v = NAN;
    EXPECT_EQ(EvaluateBoth(&v, tokens, count, 0), c.rc) << c.formula;
    if (c.rc == 1) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.formula;
    }
  }
}

TEST_F(FormulaTest, TestEvaluationChecksTheFormula) {
  CompiledToken tokens[kMaxFormulaTokens];
  // A fault with the test values is reported, but the formula is kept.
  for (const char* f : {"1/0", "lg(0)", "asin(2)", "CH1/(CH2-CH2)"}) {
    messages_.shown.clear();
    EXPECT_GT(CompileFormula(kOwner, f, tokens), 0) << f;
    ASSERT_EQ(messages_.shown.size(), 1u) << f;
    EXPECT_EQ(messages_.shown[0].id, text_id::kFormulaArithmeticFault) << f;
  }
  // A formula that cannot give one value is refused.
  for (const char* f : {"-", "sin", "CH1-", "2*-"}) {
    messages_.shown.clear();
    EXPECT_EQ(CompileFormula(kOwner, f, tokens), -1) << f;
    ASSERT_EQ(messages_.shown.size(), 1u) << f;
    EXPECT_EQ(messages_.shown[0].id, text_id::kFormulaNotEvaluable) << f;
  }
  EXPECT_EQ(CompileFormula(kOwner, "", tokens), 0);
}

TEST_F(FormulaTest, EvaluationRejectsMalformedTokens) {
  CompiledToken tokens[3];
  tokens[0].Kind = kCtNumber;
  tokens[0].Number = 1;
  tokens[1].Kind = kCtOperator;
  tokens[1].Code = kOpAdd;
  double v;
  EXPECT_EQ(EvaluateBoth(&v, tokens, 2, 0), -1);  // operator lacks an operand
  tokens[1] = tokens[0];
  EXPECT_EQ(EvaluateBoth(&v, tokens, 2, 0), -1);  // two values remain
  EXPECT_EQ(EvaluateBoth(&v, tokens, 0, 0), 0);   // nothing to do
  tokens[0].Kind = kCtChannel;
  tokens[0].Code = 42;
  EXPECT_EQ(EvaluateBoth(&v, tokens, 1, 0), -1);
}

TEST_F(FormulaTest, FormatsEngineeringNumbers) {
  struct Case {
    double value;
    int digits;
    const char* text;
    int32_t mantissa;
    int32_t decPos;
    int32_t exp3;
  } cases[] = {
      {0.05, 4, " 50.00E-3", 5000000, 1, -1},
      {0.5, 4, " 500.0E-3", 5000000, 2, -1},
      {0.001234, 4, " 1.234E-3", 1234000, 0, -1},
      {0.0001234, 4, " 123.4E-6", 1234000, 2, -2},
      {1.234, 4, " 1.234", 1234000, 0, 0},
      {123.4, 4, " 123.4", 1234000, 2, 0},
      {1234, 4, " 1.234E3", 1234000, 0, 1},
      {-0.5, 7, "-500.0000E-3", -5000000, 2, -1},
      {999.96, 4, " 1.000E3", 1000000, 0, 1},
      {1234567, 7, " 1.234567E6", 1234567, 0, 2},
      {2.5e-31, 5, " 250.00E-33", 2500000, 2, -11},
      {0, 4, " 0", 0, 0, 0},
      {1e-40, 4, " 0", 0, 0, 0},
      {12345, 0, "", 1234500, 1, 1},
  };
  for (const Case& c : cases) {
    SampleValue s{};
    EXPECT_EQ(FormatCalcSample(&s, c.value, c.digits), 1) << c.value;
    EXPECT_STREQ(s.Text, c.text) << c.value;
    EXPECT_EQ(s.Mantissa, c.mantissa) << c.value;
    EXPECT_EQ(s.DecPos, c.decPos) << c.value;
    EXPECT_EQ(s.Exp3, c.exp3) << c.value;
    EXPECT_EQ(s.State, kStateValid);
    EXPECT_EQ(s.Range, ChannelModel().FunctionCount);
  }
  for (double bad : {4e32, -4e32, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    SampleValue s{};
    EXPECT_EQ(FormatCalcSample(&s, bad, 7), 0);
    EXPECT_STREQ(s.Text, " -E-");
    EXPECT_EQ(s.State, kStateEmpty);
  }
}

TEST_F(FormulaTest, FormatsWithTheLocaleSeparator) {
  char saved = DecimalSeparator();
  DecimalSeparator() = ',';
  SampleValue s{};
  FormatCalcSample(&s, -12.5, 4);
  DecimalSeparator() = saved;
  EXPECT_STREQ(s.Text, "-12,50");
}

TEST_F(FormulaTest, LanguageNamesAreRecognisedBesideTheFixedOnes) {
  UpdateChannelTokenNames("Kanal");
  EXPECT_STREQ(ChannelTokenName(0), "Kan1");
  EXPECT_STREQ(ChannelTokenName(9), "Kan10");
  EXPECT_EQ(Compiled("kan2+CH3+Kan10"), "CH2 CH3 + CH10 +");
  UpdateChannelTokenNames("Voie");
  EXPECT_EQ(Compiled("Voi1*Kan2"), "CH1 CH2 *");  // the previous language still reads
  // A word the token reader could not read back falls back to "CH".
  UpdateChannelTokenNames("K\xE4n");
  EXPECT_STREQ(ChannelTokenName(4), "CH5");
  UpdateChannelTokenNames("");
  EXPECT_STREQ(ChannelTokenName(0), "CH1");
}

TEST_F(FormulaTest, GuardFlagFollowsTheModes) {
  int calls = 0;
  static int* s_calls;
  s_calls = &calls;
  FormulaServices().driverFpError = [](int mode) {
    ++*s_calls;
    return mode < 0 ? 1 : 0;
  };
  EXPECT_EQ(CheckFPError(1), 0);
  EXPECT_EQ(CheckFPError(-1), 1);  // the driver's flag is ORed in
  EXPECT_EQ(CheckFPError(0), 0);
  EXPECT_EQ(calls, 3);
  FormulaServices().driverFpError = nullptr;
  // The unit's sticky flags count too.
  CheckFPError(1);
  volatile double zero = 0;
  volatile double r = 1 / zero;
  (void)r;
  EXPECT_EQ(CheckFPError(-1), 1);
  EXPECT_EQ(CheckFPError(0), 0);
}

// Enables (1) or disables (0) the traps of division by zero, overflow and
// invalid operations, as a driver library or the run time may leave them;
// returns whether they were enabled before.
int SetFaultTraps(int on) {
#if defined(_WIN32)
  const unsigned masks = _EM_ZERODIVIDE | _EM_OVERFLOW | _EM_INVALID;
  const int before = (_control87(0, 0) & masks) == 0;
  _clearfp();
  _control87(on ? 0 : masks, masks);
  return before;
#else
  const int traps = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
  const int before = (fegetexcept() & traps) == traps;
  feclearexcept(FE_ALL_EXCEPT);
  if (on)
    feenableexcept(traps);
  else
    fedisableexcept(traps);
  return before;
#endif
}

TEST_F(FormulaTest, FaultsAreCaughtWhileTheCallerHasTrapsEnabled) {
  SetInput(0, 0);
  SetInput(1, -1);
  SetFaultTraps(1);
  int rcs[5];
  Eval("1/CH1", &rcs[0]);
  Eval("ln(CH2)", &rcs[1]);
  Eval("1e300*1e300", &rcs[2]);
  Eval("asin(2)", &rcs[3]);
  double v = Eval("CH2*4", &rcs[4]);
  // The caller's traps are back once the evaluation is over.
  const int restored = SetFaultTraps(0);
  EXPECT_EQ(rcs[0], -2);
  EXPECT_EQ(rcs[1], -2);
  EXPECT_EQ(rcs[2], -2);
  EXPECT_EQ(rcs[3], -2);
  EXPECT_EQ(rcs[4], 1);
  EXPECT_EQ(v, -4);
  EXPECT_EQ(restored, 1);
}

// A caller holds the guard (around a driver's dialog) while formulas are
// evaluated: each evaluation gets its own result, the guard stays installed,
// and the fault the caller's code caused is still reported at the end.
TEST_F(FormulaTest, EvaluationsInsideAHeldGuardLeaveItInstalled) {
  static int driverCalls[3];
  memset(driverCalls, 0, sizeof driverCalls);
  FormulaServices().driverFpError = [](int mode) {
    ++driverCalls[mode < 0 ? 2 : mode];
    return 0;
  };
  SetInput(0, 0);
  EXPECT_EQ(CheckFPError(1), 0);
  volatile double zero = 0;
  volatile double r = 1 / zero;  // the caller's own fault
  (void)r;
  int rc[3];
  double v = Eval("CH1+2", &rc[0]);
  Eval("1/CH1", &rc[1]);
  Eval("ln(CH1)", &rc[2]);
  EXPECT_EQ(rc[0], 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(rc[1], -2);
  EXPECT_EQ(rc[2], -2);
  EXPECT_EQ(FpuGuard().active, 1);
  EXPECT_EQ(CheckFPError(-1), 1);
  EXPECT_EQ(CheckFPError(0), 0);
  EXPECT_EQ(FpuGuard().active, 0);
  // The driver's guard was switched by the caller only.
  EXPECT_EQ(driverCalls[1], 1);
  EXPECT_EQ(driverCalls[0], 1);
  FormulaServices().driverFpError = nullptr;
}

// A driver's guard that counts every pending flag of the unit, the inexact
// one included, must not turn ordinary results into faults; what its own
// hooks record still counts.
TEST_F(FormulaTest, ADriverGuardCountingInexactResultsDoesNotFailFormulas) {
  static int driverFault;
  driverFault = 0;
  FormulaServices().driverFpError = [](int mode) {
    const int pending = std::fetestexcept(FE_ALL_EXCEPT) != 0;
    return mode < 0 && (pending || driverFault) ? 1 : 0;
  };
  SetInput(0, 1.213141516);
  SetInput(1, 1.1);
  int rc = 0;
  double v = Eval("CH1*CH2/3", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NEAR(v, 1.213141516 * 1.1 / 3, 1e-15);
  CompiledToken tokens[kMaxFormulaTokens];
  messages_.shown.clear();
  EXPECT_EQ(CompileFormula(kOwner, "CH1*CH2", tokens), 3);
  EXPECT_TRUE(messages_.shown.empty());  // no arithmetic fault with test values
  // The held guard reports no fault for inexact results either.
  EXPECT_EQ(CheckFPError(1), 0);
  volatile double third = 1.0 / 3;
  (void)third;
  EXPECT_EQ(CheckFPError(-1), 0);
  EXPECT_EQ(CheckFPError(0), 0);
  driverFault = 1;
  Eval("CH1*CH2", &rc);
  EXPECT_EQ(rc, -2);
  FormulaServices().driverFpError = nullptr;
}

TEST(FormulaMessageText, FillsTheArgumentOnce) {
  char out[40];
  FormatMessageText(out, sizeof out, "Unknown %s (100%%) %s", "\"foo\"");
  EXPECT_STREQ(out, "Unknown \"foo\" (100%) ");
  FormatMessageText(out, 8, "no argument here", nullptr);
  EXPECT_STREQ(out, "no argu");
}

}  // namespace
