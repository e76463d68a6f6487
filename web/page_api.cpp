// The functions the page's script calls: plain C over flat storage that the
// module owns. The script writes a field's bytes into the input buffer and
// reads numbers and texts back; everything it shows is computed here, by the
// code the executables run: the conversion of a typed value (beamvib's), the
// analysis, the result records (beamvib's VERA01.CSV), the picture of that
// file read back (beamvib-plot's VERA01.SVG) and the table rows
// (beamvib-batch's).
//
// One page runs one analysis at a time, so the state lives here, once, for
// the lifetime of the module; the worker of the many-beams panel has a
// module of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "picture/mode_picture.hpp"
#include "report/record_editing.hpp"
#include "report/result_file_reader.hpp"
#include "report/result_records.hpp"
#include "solve/beam_analysis.hpp"
#include "table/table_row.hpp"
#include "web/table_stream.hpp"

#define BEAMVIB_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace beam::web {

namespace {

// The texts the script can read after an analysis.
enum Text : int {
    kResultFileText = 0,  // VERA01.CSV as beamvib writes it, 575 bytes
    kPictureText = 1,     // VERA01.SVG as beamvib-plot writes it from that file
    kPagePictureText = 2, // the same picture, every mode drawn as "no result" when the analysis failed
    kConsoleText = 3,     // the three frequency lines of beamvib's console, each ended by CR LF
    kFullValueText = 4,   // the three frequencies in their shortest exact form, each ended by LF
    kReadProblemText = 5, // why the result file could not be read back, when it could not
    kTextCount
};

// beamvib-plot names the file it read in the caption: VERA01.CSV, read from
// the current folder.
constexpr std::string_view kResultFileName = "VERA01.CSV";

struct PageState {
    std::vector<char> input;
    std::array<double, 10> beam{}; // L, b, H1 .. H8 in millimetres, as converted
    AnalysisWorkspace workspace{};
    BeamAnalysis analysis{};
    std::array<std::string, kTextCount> texts;
    TableStream table;
};

PageState& state()
{
    static PageState page;
    return page;
}

BeamMillimetres beamOf(const std::array<double, 10>& values)
{
    BeamMillimetres beam;
    beam.length = values[0];
    beam.width = values[1];
    for (std::size_t k = 0; k < beam.thickness.size(); ++k) beam.thickness[k] = values[k + 2];
    return beam;
}

void appendRecord(std::string& out, const RecordText& record)
{
    out.append(record.view());
    out.append("\r\n");
}

} // namespace

} // namespace beam::web

using namespace beam;
using namespace beam::web;

// A buffer of at least `size` bytes for the script to write into, valid until
// the next call.
BEAMVIB_EXPORT("bv_input") char* bv_input(int size)
{
    auto& input = state().input;
    if (input.size() < static_cast<std::size_t>(size)) input.resize(static_cast<std::size_t>(size));
    return input.data();
}

// The ten values of the beam: L, b, H1 .. H8 in millimetres.
BEAMVIB_EXPORT("bv_beam") double* bv_beam() { return state().beam.data(); }

// Converts the `length` bytes of the input buffer as beamvib converts a typed
// value (strictly: the whole text is one number) into value `index` of the
// beam (0 for L, 1 for b, 2 .. 9 for H1 .. H8). Returns 0 for a number,
// 1 beyond the largest double, 2 below the smallest normal one (the value
// then holds what beamvib would make of it), 3 for what is no number (the
// value is left as it was).
BEAMVIB_EXPORT("bv_convert_field") int bv_convert_field(int length, int index)
{
    auto& page = state();
    if (index < 0 || index >= static_cast<int>(page.beam.size()) || length < 0) return 3;
    const FieldValue field = convertField(std::string_view(page.input.data(), static_cast<std::size_t>(length)));
    switch (field.kind) {
    case NumberKind::number: page.beam[static_cast<std::size_t>(index)] = field.value; return 0;
    case NumberKind::tooLarge: page.beam[static_cast<std::size_t>(index)] = field.value; return 1;
    case NumberKind::tooSmall: page.beam[static_cast<std::size_t>(index)] = field.value; return 2;
    case NumberKind::notANumber: break;
    }
    return 3;
}

// Analyses the beam and edits every text of its results. Returns the status:
// 0 ok, 1 singular mass matrix, 2 no convergence, 3 broken beam.
BEAMVIB_EXPORT("bv_analyse") int bv_analyse()
{
    auto& page = state();
    const BeamMillimetres beam = beamOf(page.beam);
    analyseBeam(beam, AnalysisSettings{}, page.workspace, page.analysis);
    const BeamAnalysis& analysis = page.analysis;

    std::array<RecordText, kResultRecordCount> records;
    editResultRecords(beam, analysis, records);
    std::string& file = page.texts[kResultFileText];
    file.clear();
    for (const RecordText& record : records) appendRecord(file, record);

    std::string& console = page.texts[kConsoleText];
    std::string& full = page.texts[kFullValueText];
    console.clear();
    full.clear();
    for (int k = 0; k < kReportedModeCount; ++k) {
        const ModeResult& mode = analysis.modes[static_cast<std::size_t>(k)];
        appendRecord(console, editConsoleFrequency(mode));
        full.append(ShortestDecimal(mode.frequency).view());
        full.push_back('\n');
    }

    // The picture from the file read back, as beamvib-plot draws it.
    const report::ResultReading reading = report::readResultText(file);
    page.texts[kReadProblemText] = reading.ok ? std::string() : reading.problem;
    if (reading.ok) {
        page.texts[kPictureText] = picture::drawModePicture(reading.summary, kResultFileName);
        // A failed analysis has no mode to draw, not even one whose numbers
        // pass: they belong to a beam that is not held together.
        report::ResultSummary shown = reading.summary;
        if (analysis.status != AnalysisStatus::ok) {
            for (report::PlottedMode& mode : shown.modes) mode.hasResult = false;
        }
        page.texts[kPagePictureText] = picture::drawModePicture(shown, kResultFileName);
    } else {
        page.texts[kPictureText].clear();
        page.texts[kPagePictureText].clear();
    }
    return static_cast<int>(analysis.status);
}

// Only the analysis, as bv_analyse begins: what one analysis costs in the
// page, without the records and the picture.
BEAMVIB_EXPORT("bv_analyse_only") int bv_analyse_only()
{
    auto& page = state();
    analyseBeam(beamOf(page.beam), AnalysisSettings{}, page.workspace, page.analysis);
    return static_cast<int>(page.analysis.status);
}

// Frequency of mode 1 .. 3 (Hz) of the last analysis.
BEAMVIB_EXPORT("bv_frequency") double bv_frequency(int mode)
{
    if (mode < 1 || mode > kReportedModeCount) return 0.0;
    return state().analysis.modes[static_cast<std::size_t>(mode - 1)].frequency;
}

// Bit k - 1 for mode k when the last analysis found the beam broken there.
BEAMVIB_EXPORT("bv_broken_modes") unsigned bv_broken_modes() { return state().analysis.brokenModes; }

// leqlud's status of the last analysis: the elimination step that failed.
BEAMVIB_EXPORT("bv_lu_status") int bv_lu_status() { return state().analysis.luStatus; }

BEAMVIB_EXPORT("bv_text") const char* bv_text(int which)
{
    if (which < 0 || which >= kTextCount) return nullptr;
    return state().texts[static_cast<std::size_t>(which)].data();
}

BEAMVIB_EXPORT("bv_text_length") int bv_text_length(int which)
{
    if (which < 0 || which >= kTextCount) return 0;
    return static_cast<int>(state().texts[static_cast<std::size_t>(which)].size());
}

// The many-beams table: begin, then feed the input in pieces through the
// input buffer; after each call the output holds the rows made so far.
BEAMVIB_EXPORT("bv_table_begin") void bv_table_begin() { state().table.begin(); }

BEAMVIB_EXPORT("bv_table_feed") void bv_table_feed(int length, int last)
{
    auto& page = state();
    page.table.feed(std::string_view(page.input.data(), static_cast<std::size_t>(length)), last != 0);
}

BEAMVIB_EXPORT("bv_table_output") const char* bv_table_output() { return state().table.output().data(); }

BEAMVIB_EXPORT("bv_table_output_length") int bv_table_output_length()
{
    return static_cast<int>(state().table.output().size());
}

BEAMVIB_EXPORT("bv_table_rows") double bv_table_rows() { return static_cast<double>(state().table.rows()); }

BEAMVIB_EXPORT("bv_table_failed_rows") double bv_table_failed_rows()
{
    return static_cast<double>(state().table.failedRows());
}

// A header that cannot be read ends the table with no row: 0 when the header
// was read (or there was none), 1 when it lacks a field's column, 2 when it
// names one twice; the field (1 L, 2 b, 3 .. 10 H1 .. H8) and the line.
BEAMVIB_EXPORT("bv_table_header_problem") int bv_table_header_problem()
{
    switch (state().table.headerProblem()) {
    case HeaderProblem::none: return 0;
    case HeaderProblem::missingColumn: return 1;
    case HeaderProblem::repeatedColumn: return 2;
    }
    return 0;
}

BEAMVIB_EXPORT("bv_table_header_column") int bv_table_header_column()
{
    return static_cast<int>(state().table.headerColumn());
}

BEAMVIB_EXPORT("bv_table_header_line") double bv_table_header_line()
{
    return static_cast<double>(state().table.headerLine());
}
