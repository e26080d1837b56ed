// Text ids of the formula engine and the calculated channels.

#pragma once

namespace text_id {
// Formula compilation (the offending text follows in double quotes where the
// text has a %s).
constexpr int kFormulaUnknownName = 7301;
constexpr int kFormulaBadNumber = 7302;
constexpr int kFormulaTooManyTokens = 7303;
constexpr int kFormulaOrderError = 7304;
constexpr int kFormulaTooDeep = 7305;
constexpr int kFormulaParenthesisError = 7306;
constexpr int kFormulaUnknownToken = 7307;
constexpr int kFormulaOpenParenthesis = 7308;
constexpr int kFormulaNotEvaluable = 7309;
constexpr int kFormulaArithmeticFault = 7310;

// Calculated-channel dialog.
constexpr int kCalcKeepChanges = 7311;     // Yes stores, No drops, Cancel stays
constexpr int kCalcDeleteOne = 7312;       // %s: the channel's name
constexpr int kCalcEmptyFormula = 7314;
constexpr int kCalcDeleteAll = 7316;
constexpr int kCalcTenDefined = 7317;

// Shared texts that the calculated channels use; their texts belong to the
// language store and the data files.
constexpr int kCalcChannelWord = 6032;     // "Channel": channel labels and formula names
constexpr int kCalcFileCannotOpen = 6001;  // %s: file name
constexpr int kCalcFileCannotCreate = 6003;
constexpr int kCalcFileWriteError = 6004;
}  // namespace text_id
