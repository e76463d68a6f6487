#include "web/table_stream.hpp"

#include <memory>

namespace beam::web {

TableStream::TableStream()
    : table_(std::make_unique<TableRows>()), layout_(std::make_unique<TableLayout>(TableSettings{}, ColumnMap{})),
      row_(maxRowBytes(TableSettings{}), '\0')
{
}

void TableStream::begin(const TableSettings& settings)
{
    table_ = std::make_unique<TableRows>();
    layout_ = std::make_unique<TableLayout>(settings, ColumnMap{});
    row_.assign(maxRowBytes(settings), '\0');
    output_.clear();
    headerProblem_ = HeaderProblem::none;
    headerColumn_ = -1;
    headerLine_ = 0;
    rows_ = 0;
    failedRows_ = 0;
}

void TableStream::feed(std::string_view bytes, bool last)
{
    // Cleared before the check below, so feeding on after a bad header yields no output.
    output_.clear();
    if (headerProblem_ != HeaderProblem::none) return;
    if (!bytes.empty()) table_->feed(bytes);
    // The end is announced before the loop, so that the same call also collects the rows it
    // releases.
    if (last) table_->finish();
    TableItem item;
    for (;;) {
        switch (table_->next(item)) {
        case TableRows::Step::header:
            // The new layout is built from the old one's settings before the assignment destroys
            // the old one.
            layout_ = std::make_unique<TableLayout>(layout_->settings, table_->columns());
            writeHeader();
            break;
        case TableRows::Step::row: writeRow(item); break;
        case TableRows::Step::badHeader:
            headerProblem_ = item.problem;
            headerColumn_ = item.column;
            headerLine_ = item.lineNumber;
            output_.clear();
            return;
        case TableRows::Step::needInput:
        case TableRows::Step::end: return;
        }
    }
}

void TableStream::writeHeader()
{
    RowText header(row_.data(), row_.size());
    appendHeaderRow(layout_->output, header);
    output_.append(header.view());
}

// A line's row, as beamvib-batch writes it.
void TableStream::writeRow(const TableItem& item)
{
    RowText row(row_.data(), row_.size());
    // Failed lines count here too, so failedRows_ never exceeds rows_.
    ++rows_;
    const bool tooLong = item.kind == TableItemKind::tooLong;
    if (appendLineRow(item.lineNumber, item.text, tooLong, *layout_, work_, row)) {
        ++failedRows_;
    }
    output_.append(row.view());
}

} // namespace beam::web
