#pragma once

// The functions the page's script calls, as plain C over flat storage that
// the module owns. Every length the script gives is checked against what it
// wrote: bv_input(n) hands out room for exactly n bytes, and the next export
// that reads the input takes exactly those n bytes, once, or refuses.
// Declared here for the tests and the fuzz target, which build them natively.

#include "web/script_input.hpp"

extern "C" {

// The twelve values of the analysis: L, b, H1 .. H8 in millimetres, E in
// GPa and rho in kg/m^3, as converted; bv_value_count() of them.
double* bv_values();
int bv_value_count();

// Converts the `length` bytes just written to the input as beamvib converts
// a typed value (strictly: the whole text is one number) into value `index`.
// Returns kFieldNumber (0), kFieldTooLarge (1, beyond the largest double),
// kFieldTooSmall (2, below the smallest normal one; the value then holds
// what beamvib makes of each), kFieldNotANumber (3, the value is left as it
// was), or kRefused (-1) when `index` is out of range or `length` is not
// what was written.
int bv_convert_field(int length, int index);

// The named materials: how many, and material `index` (0 .. count - 1,
// steel first) made the material of the analysis; -1 makes it "other", E
// and rho as converted into values 10 and 11. Returns 0, or kRefused.
int bv_material_count();
int bv_use_material(int index);

// The beam theory of bv_analyse: kEulerBernoulliTheory (the default) or
// kTimoshenkoTheory; kRefused for any other code.
int bv_set_theory(int code);

// Analyses the beam of the values with the material and the theory (and
// with a tip load above 0 its static response), and edits every text of its
// results. Returns 0; the status is the text kStatusWordText.
int bv_analyse();

// Only the analysis, as bv_analyse begins: what one analysis costs in the
// page. Returns 0.
int bv_analyse_only();

// Bit k - 1 for mode k whose frequency is too wide for the F10.3 field of
// the console and VERA01.CSV, which print asterisks for it.
unsigned bv_wide_modes();

// The mass of the last beam analysed, kg.
double bv_mass();

// df/dm of each segment (Hz per kg) of mode 1 .. 3 of the last analysis,
// eight values, and the texts kBarsText and kBarsWordsText for it; nullptr
// (the texts empty) when the mode is out of range or no result.
const double* bv_segment_sensitivity(int mode);

// The number the module gives the name just written to the input (`length`
// bytes): a text of bv_text ("text.result-file" .. "text.undrawn"),
// what bv_convert_field returns ("field.number", "field.too-large",
// "field.too-small", "field.not-a-number") and what bv_table_header_problem
// returns ("header.read", "header.lacks-column", "header.repeats-column").
// kRefused for any other name: the script asks by name, so that the numbers
// are written here alone.
int bv_code(int length);

// A text of the last call that made it: its bytes and its length.
const char* bv_text(int which);
int bv_text_length(int which);

// The many-beams table: begin with the values of bv_values for the rows
// that have no column of their own (the material, and any other input that
// is not required), and the inputs `given` (bit i for input i of
// kInputsText's lines: those that were chosen) echoed in every row, as
// beamvib-batch echoes those its options give; then feed the input in pieces
// through the input buffer; after each call the output holds the rows made
// so far. Each returns 0, or kRefused for such a value that its rule refuses
// (a material that is not two positive finite numbers, a tip load below 0:
// kFaultText then names it, "P is -50 N"), a required input or
// none at all among `given`, or a length that is not what was written.
int bv_table_begin(unsigned given);
int bv_table_feed(int length, int last);
const char* bv_table_output();
int bv_table_output_length();
double bv_table_rows();
double bv_table_failed_rows();

// A header that cannot be read ends the table with no row: kHeaderRead when
// the header was read (or there was none), kHeaderLacksColumn when it lacks a
// field's column, kHeaderRepeatsColumn when it names one twice, and the line;
// the column is the text kHeaderColumnText.
int bv_table_header_problem();
double bv_table_header_line();
}

namespace beam::web {

// What bv_convert_field returns.
inline constexpr int kFieldNumber = 0;
inline constexpr int kFieldTooLarge = 1;
inline constexpr int kFieldTooSmall = 2;
inline constexpr int kFieldNotANumber = 3;
// kRefused (web/script_input.hpp) for a length that is not what was written.

// What bv_table_header_problem returns.
inline constexpr int kHeaderRead = 0;
inline constexpr int kHeaderLacksColumn = 1;
inline constexpr int kHeaderRepeatsColumn = 2;

// The texts the script can read, by bv_text's `which`.
enum Text : int {
    kResultFileText = 0,     // VERA01.CSV as beamvib writes it, 575 bytes
    kPictureText = 1,        // VERA01.SVG as beamvib-plot writes it from that file; every mode "no result"
                             // when the analysis is not ok
    kConsoleText = 2,        // the three frequency lines of beamvib's console, each ended by CR LF
    kFullValueText = 3,      // the three frequencies in their shortest exact form, each ended by LF
    kShownValueText = 4,     // each frequency as F10.3 shows it, or its shortest form where that is too wide
    kReadProblemText = 5,    // why the result file could not be read back, when it could not
    kStatusWordText = 6,     // ok, singular-mass, no-convergence, broken-beam
    kStatusSentenceText = 7, // beamvib's diagnostic of a failed analysis, empty when it is ok
    kFaultText = 8,          // the values at fault of a broken beam: "H1 is 0 mm", empty when none
    kSlendernessText = 9,    // the words for a beam short for its thickness, empty for a slender one
    kMassText = 10,          // the mass to four digits, LF, and in its shortest exact form
    kMaterialsText = 11,     // per named material: name TAB description, then TAB and the value of each input
                             // the material gives, in kInputsText's order (E, rho, nu), LF
    kMaterialText = 12,      // the material of the analysis in words, as the picture's caption has it
    kBarsText = 13,          // the bars of bv_segment_sensitivity's mode, an SVG element
    kBarsWordsText = 14,     // the words for its largest bars
    kHeaderColumnText = 15,  // the column a table's header lacks or names twice: L, b, H1 .. H8
    kUndrawnText = 16,       // why the picture draws no curve of a mode that the analysis calls a result;
                             // empty when it draws every one, or the analysis is not ok
    kInputsText = 17,        // the table of a beam's inputs, one line an input in the order of bv_values: its
                             // field TAB symbol TAB words TAB unit TAB unit in words TAB group TAB 1 when every
                             // beam gives it, else 0 TAB its segment (1 .. 8, 0 for none) TAB its default
                             // (empty when required) TAB 1 when a named material gives it (E, rho, nu), else 0
                             // TAB the theory whose analysis alone reads it (empty: every analysis) TAB 1 when
                             // a value of it asks for more of the analysis (the tip load: its static response),
                             // else 0 LF
    kBendingModelText = 18,  // where the bending model is more than 1 % off the shear-deformable theory's
                             // frequencies, in words ending with the advice; empty when it holds, with the
                             // other theory, or when the analysis is not ok
    kStaticText = 19,        // with a tip load above 0: "tip deflection 38.83 mm, stress 120 MPa at H1"; else empty
    kTheoriesText = 20,      // per beam theory, the default first: its word (bv_code's "theory.WORD" names its
                             // code) TAB what it leaves in or out LF
    kLoadText = 21,          // with a tip load above 0, its static response: the tip's deflection in mm to four
                             // digits LF and in its shortest exact form LF the largest bending stress in MPa, the
                             // same two ways LF its segment (1 .. 8); else empty
    kTextCount
};

// The beam theories of bv_set_theory, by the names bv_code knows them by
// ("theory.euler-bernoulli", "theory.timoshenko").
inline constexpr int kEulerBernoulliTheory = 0;
inline constexpr int kTimoshenkoTheory = 1;

} // namespace beam::web
