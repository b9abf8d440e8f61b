// Japanese phrase (文節) boundaries from the BudouX Japanese model
// (third_party/budoux/ja.json, compiled into the library).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace typeset {

// The BudouX Japanese phrase boundaries of a run of text: the code-point
// indices b, 0 < b < text.size(), where a new phrase begins, in increasing order.
// The same as the BudouX parser's boundaries (there counted in UTF-16 units), in
// exact integer arithmetic, so the same on every machine. Code points that are not
// Unicode scalar values (surrogates, past U+10FFFF) match no feature of the model.
// Throws std::runtime_error when the compiled-in model is malformed.
std::vector<size_t> phrase_boundaries(std::u32string_view text);

// The same with the model given as BudouX JSON (an object of feature groups, each
// mapping features to integer scores), read afresh on every call; for tests.
// Throws std::runtime_error when it is not JSON of that shape, or when a score is not
// an integer or the scores are past ±2^53.
std::vector<size_t> _phrase_boundaries(std::u32string_view text, std::string_view model_json);

}  // namespace typeset
