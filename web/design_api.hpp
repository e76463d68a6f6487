#pragma once

// The design panel's functions, as plain C over flat storage that the module
// owns, with the rule of web/script_input.hpp for everything the script
// writes: the problem's values and any text (a typed value, a position's
// name) are read once, in exactly the count handed out, or refused.
// Declared here for the tests and the fuzz target, which build them natively.

#include "web/script_input.hpp"

extern "C" {

// Where a value stands, by the name written to the input ("problem.lower",
// "result.mass", "text.reason"; the list is design_api.cpp's kPositions):
// its index in the problem, in the result or among the texts; kRefused for a
// name the module does not know or a length that is not what was written.
int bv_design_position(int length);

// Room for the problem's `count` values, which must be
// bv_design_problem_length(), set to a problem without anything asked yet
// (steel, the lightest profile, no bounds, nothing fixed, no start, no
// limits, no bands, the default starts and evaluations); nullptr for another
// count. The next bv_design_run(count) designs it, once.
double* bv_design_problem(int count);
int bv_design_problem_length();

// Converts the `length` bytes just written to the input as beamvib converts
// a typed value (strictly: the whole text is one number): 1 and the value in
// bv_design_converted() when it is a positive finite number, 2 when it is a
// number too large for a double (1e400), 3 one too close to zero for a
// normal double (1e-400), 0 when it is no positive number, kRefused when
// `length` is not what was written.
int bv_design_convert(int length);
double bv_design_converted();

// Designs the problem just written, whose `count` values bv_design_problem
// handed out. Returns 1 when a search ran (the status text says what came of
// it), 0 when the problem was refused (the reason text says why), kRefused
// when the values were not handed out for this run (then every text is
// empty).
int bv_design_run(int count);

// The design's numbers, bv_design_result_length() of them; NaN where the
// answer is no design.
const double* bv_design_result();
int bv_design_result_length();

// A text of the last run: its bytes and its length; nullptr and 0 for a
// text that does not exist.
const char* bv_design_text(int which);
int bv_design_text_length(int which);
}
