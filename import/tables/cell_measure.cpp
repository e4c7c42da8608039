// The natural width of a cell: its characters written as a small document of their own and measured
// by the host window.
#include "frame/filter_params.h"
#include "import/reader/qd_css_formatter.h"
#include "import/tables/table_context.h"
#include "import/tables/table_lengths.h"
#include "model/fmt_object.h"
#include "qdplatform/windows.h"

namespace {

// The host window measures the formatted document in the block: MeasureFormattedText.
constexpr UINT kMeasureFormattedText = WM_USER + 0x114;

// The block lent to the host is the import's own; freed on every way out.
class BlockOwner {
  public:
    explicit BlockOwner(HGLOBAL block) noexcept : block_(block) {}
    ~BlockOwner() {
        if (block_ != nullptr) GlobalFree(block_);
    }
    BlockOwner(const BlockOwner&) = delete;
    BlockOwner& operator=(const BlockOwner&) = delete;

  private:
    HGLOBAL block_;
};

}  // namespace

void TableContext::measureCell() {
    if (!openRow || openRow->cells.empty()) return;
    TableCell& cell = *openRow->cells.back();
    const std::int32_t measured = measureRange(cell.first, cell.last);
    cell.naturalWidth = table_lengths::width16(
        table_lengths::added(cell.paddingBox.left) + table_lengths::added(cell.paddingBox.right) +
        table_lengths::added(cell.borderBox.left) + table_lengths::added(cell.borderBox.right) +
        table_lengths::added(measured));
    tableState = TableStateRowOpen;
}

std::int32_t TableContext::measureRange(std::uint16_t from, std::uint16_t to) {
    const FilterParams* params = reader->params;
    if (params == nullptr || params->hostWindow == nullptr) return 0;
    // The block is made exactly as long as the stream; when it cannot be made or locked, nothing is sent.
    const HGLOBAL block = reader->cellMeasuring.stream(*reader, from, to);
    if (block == nullptr) return 0;
    const BlockOwner owner(block);
    RECT extent{0, 0, 0, 0};
    const LRESULT answer = SendMessageA(params->hostWindow, kMeasureFormattedText,
                                        reinterpret_cast<WPARAM>(block), reinterpret_cast<LPARAM>(&extent));
    if ((answer & 0xFFFF) == 0) return 0;
    return table_lengths::signed32(std::int64_t{extent.right} - extent.left);
}
