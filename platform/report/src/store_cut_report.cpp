// The fitter report's helpers of the counting library: I/O utilities, wire and clock-buffer tests,
// the atom dumper and the recorded SEU panels.
#include <atomic>
#include <fstream>
#include <mutex>

#include "core_fio.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"

namespace {

// Raised in create_util and lowered in the destructor, so it tracks the utilities not yet deleted.
// It is atomic because no lock covers it.
std::atomic<int> g_live_io_utilities{0};

// The one mutex guards both vectors, so hold it for any read or change of either.
struct CUT_REPORT_RECORDS {
    std::mutex mutex;
    std::vector<CUT_ATOM_DUMPER::DUMP> dumps;
    std::vector<CUT_RPT_SEU_PANEL::CALL> seu_calls;
};

// The function-local static is built on first use, which avoids depending on the order in which
// global objects are initialised.
CUT_REPORT_RECORDS& records() {
    static CUT_REPORT_RECORDS r;
    return r;
}

// Adds nothing to the base class but a public constructor, which create_util calls.
class CUT_ATOM_IO_FAMILY : public CUT_ATOM_IO {
  public:
    explicit CUT_ATOM_IO_FAMILY(DEV_FAMILY_ENUM family) : CUT_ATOM_IO(family) {}
};

}  // namespace

bool CUT_LCELL_UTIL::atom_is_router_created_wire(const CDB_ATOM_NODE* atom) {
    return atom != nullptr && atom->is_lcell_comb() &&
           (atom->get_flag_byte() & ROUTER_CREATED_WIRE_FLAG) != 0;
}

bool CUT_LCELL_UTIL::atom_is_wire_lut(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_lcell())
        return false;
    const CDB_ATOM_ITERM* input = get_wire_lut_iterm(atom);
    if (input == nullptr)
        return false;
    // The atom is a wire if its mask equals the one that passes this input alone. The position
    // comes from the port type and must be in range before a mask is requested for it.
    const int position = CDB_ATOM_NODE::get_lut_position(input->get_port_type());
    return position >= 0 && position < CDB_LUTMASK::max_num_inputs() &&
           get_lutmask(atom) == CDB_LUTMASK::imask(CDB_LUTMASK::max_num_inputs(), position).get_value();
}

namespace {

// Ties a port type to its usage number and report text.
struct CUT_SIGNAL_USAGE {
    int port_type;
    int usage;
    const char* text;
};

// Several clock ports share usage 0. Number and text stand in one entry, so get_signal_usage_enum
// and get_signal_usage agree about a terminal.
const CUT_SIGNAL_USAGE k_signal_usages[] = {
    {DB_PORT_CLK, 0, "Clock"},        {DB_PORT_RAM_CLK0, 0, "Clock"},   {DB_PORT_RAM_CLK1, 0, "Clock"},
    {DB_PORT_CLKBUF_IN, 0, "Clock"},  {DB_PORT_ENA, 1, "Clock enable"}, {DB_PORT_ACLR, 2, "Async. clear"},
    {DB_PORT_SCLR, 3, "Sync. clear"}, {DB_PORT_SLOAD, 4, "Sync. load"}, {DB_PORT_WE, 5, "Write enable"},
    {DB_PORT_RE, 6, "Read enable"},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// null terminal or unlisted port.
const CUT_SIGNAL_USAGE* signal_usage_of(const CDB_ATOM_ITERM* iterm) {
    if (iterm == nullptr)
        return nullptr;
    for (const CUT_SIGNAL_USAGE& usage : k_signal_usages)
        if (usage.port_type == iterm->get_port_type())
            return &usage;
    return nullptr;
}

}  // namespace

int CUT_ATOM_UTIL::get_signal_usage_enum(const CDB_ATOM_ITERM* iterm) {
    const CUT_SIGNAL_USAGE* usage = signal_usage_of(iterm);
    return usage != nullptr ? usage->usage : CUT_ATOM_CTRL_PORT_NOT_LISTED;
}

std::string CUT_ATOM_UTIL::get_signal_usage(const CDB_ATOM_ITERM* iterm) {
    const CUT_SIGNAL_USAGE* usage = signal_usage_of(iterm);
    return usage != nullptr ? usage->text : "";
}

bool CUT_CLKBUF_UTIL::does_clkbuf_use_clkselect(const CDB_ATOM_NODE* clkbuf) {
    if (clkbuf == nullptr || !clkbuf->is_clkbuf())
        return false;
    const CDB_ATOM_ITERM* select =
        clkbuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(CLKSELECT_PORT));
    // The select port must be connected as well as present.
    return select != nullptr && select->is_connected();
}

bool CUT_CLKBUF_UTIL::is_pll_clock_feedback_clkbuf(const CDB_ATOM_NODE* clkbuf) {
    if (clkbuf == nullptr || !clkbuf->is_clkbuf())
        return false;
    // Checks the flattened fanout of all outputs and stops at the first load that is an IOPLL.
    for (auto out = clkbuf->begin_oterm(); out != clkbuf->end_oterm(); ++out)
        for (CDB_ATOM_ITERM* iterm = (*out)->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
             iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN))
            if (iterm->get_atom()->is_iopll())
                return true;
    return false;
}

CUT_ATOM_IO::~CUT_ATOM_IO() {
    --g_live_io_utilities;
}

// A null pin counts as excluded, so a caller can skip it by the same test.
bool CUT_ATOM_IO::is_excluded_pin(const CDB_ATOM_NODE* pin) const {
    return pin == nullptr || pin->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
}

// Acts as the gate for create_util: a family missing from this list gets no I/O utility.
bool CUT_ATOM_IO::is_available(DEV_FAMILY_ENUM base_family) {
    switch (static_cast<int>(base_family)) {
        case 15:
        case 28:
        case 44:
        case 48:
        case 50:
        case 70:
            return true;
        default:
            return false;
    }
}

// Returns null for an unavailable family, and the live count is then unchanged. Otherwise the
// object comes from plain new, not from the segment, and the caller must delete it.
CUT_ATOM_IO* CUT_ATOM_IO::create_util(MEM_SEGMENT* /*segment*/, DEV_FAMILY_ENUM base_family, bool /*flag*/) {
    if (!is_available(base_family))
        return nullptr;
    ++g_live_io_utilities;
    return new CUT_ATOM_IO_FAMILY(base_family);
}

int CUT_ATOM_IO::get_live_count() {
    return g_live_io_utilities;
}

int CUT_RPT_UTILITY::get_user_hssi_channels_available(DEV_ELEMENT_ENUM element) {
    return get_dev_elements_available(element);
}

bool CUT_ATOM_DUMPER::dump_current_atom_netlist(const std::string& file_name, bool flag) {
    // Without a chip the netlist is null; the request is still recorded, and the result is false.
    return dump_atom_netlist(FIO_PATH(file_name), m_chip != nullptr ? m_chip->get_atom_netlist() : nullptr,
                             flag);
}

bool CUT_ATOM_DUMPER::dump_atom_netlist(const FIO_PATH& file, const CDB_ATOM_NETLIST* netlist, bool flag) {
    {
        // Recorded before anything can fail, so unsuccessful dumps are listed too. The inner scope
        // releases the mutex before the slow file output starts.
        std::lock_guard<std::mutex> lock(records().mutex);
        records().dumps.push_back({file.fullpath(), flag});
    }
    if (netlist == nullptr)
        return false;
    FIO_OUTPUT_FILE out(file.fullpath());
    if (!out.open())
        return false;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE::FLATTEN))
        out.stream() << atom->get_id() << ' ' << CUT_RPT_UTILITY::get_atom_name(atom) << '\n';
    // Success depends on the commit, not merely on having written the lines, which hold the atom's
    // id, a blank and its name.
    return out.commit();
}

std::vector<CUT_ATOM_DUMPER::DUMP> CUT_ATOM_DUMPER::get_dumps() {
    std::lock_guard<std::mutex> lock(records().mutex);
    // The copy is made while the lock is held, so the caller can use the list while other threads
    // add dumps.
    return records().dumps;
}

void CUT_ATOM_DUMPER::clear_dumps() {
    std::lock_guard<std::mutex> lock(records().mutex);
    records().dumps.clear();
}

// Records the request under the kind "inputs" and returns null, so callers get no panel object.
// create_panel does the same under "summary", and both share one list in call order.
RDB_OBJECT* CUT_RPT_SEU_PANEL::create_panel_seu_input(CMP_FACADE* facade, bool success) {
    std::lock_guard<std::mutex> lock(records().mutex);
    records().seu_calls.push_back({"inputs", facade, success});
    return nullptr;
}

RDB_OBJECT* CUT_RPT_SEU_PANEL::create_panel(CMP_FACADE* facade, bool success) {
    std::lock_guard<std::mutex> lock(records().mutex);
    records().seu_calls.push_back({"summary", facade, success});
    return nullptr;
}

std::vector<CUT_RPT_SEU_PANEL::CALL> CUT_RPT_SEU_PANEL::get_calls() {
    std::lock_guard<std::mutex> lock(records().mutex);
    return records().seu_calls;
}

void CUT_RPT_SEU_PANEL::clear_calls() {
    std::lock_guard<std::mutex> lock(records().mutex);
    records().seu_calls.clear();
}
