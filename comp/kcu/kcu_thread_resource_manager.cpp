/*
 * Settles how many threads and cores a compile may use, hands both counts to PUT_PROCESSOR_MANAGER
 * and later tabulates that manager's statistics in the report. Initialization detects the machine,
 * then lets each source overwrite one shared set of counts in rising priority: user ini,
 * environment, project setting, kcu_num_procs, command parameter. The outcome is capped, announced
 * if it changed, and passed on. Static members carry state between calls, so the command parameter
 * must be set before initialization, and the report panel depends on the on-by-default flag stored
 * there.
 */
#include "kcu_thread_resource_manager_sys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_put.h"
#include "core_tst.h"
#include "kcu_assert.h"
#include "kcu_msg.h"
#include "kcu_startup_tables.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_rdb.h"

namespace {

constexpr auto k_num_parallel_processors = static_cast<ACF_VARIABLE_TYPE_ENUM>(148);

std::string upper(std::string text) {
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char may hold for non-ASCII text.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The value of a text that is wholly a decimal integer in the range of int (leading blanks and a
// sign allowed, as strtol reads them); none otherwise.
std::optional<int> whole_decimal(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer tells the cases apart: "8" stops at the terminator and gives 8, "8x" stops
    // at "x", and "abc" does not move at all. The explicit range test matters where long is wider
    // than int, as with 3000000000.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The starting state means "use all that was detected". The working count matters only while all
// is false, so a source that says ALL need not reset it. user_given does not affect the count; it
// only holds back the hint to set a processor number.
struct COUNTS {
    int working = 1;
    bool all = true;
    bool user_given = false;
};

// A count source's text other than "ALL" (already compared as the source requires): a number above 0
// becomes the working count; any other text changes nothing, with a line naming the source. The value
// read (0 for a text past the range of int).
int apply_number(const char* source, const std::string& text, COUNTS* counts) {
    // With "4" the working count becomes 4 and all is cleared. With "-2" the counts stay as a
    // weaker source left them, and -2 is returned merely for the debug line.
    const std::optional<int> n = kcu_read_processor_count(text.c_str());
    if (!n || *n < 1) {
        std::cerr << source << "=" << text << ": not a processor count (a whole number from 1, or "
                  << KCU_PROCS_KEYWORD_ALL << "); ignored" << std::endl;
        return n.value_or(0);
    }
    counts->working = *n;
    counts->all = false;
    return *n;
}

// Zero stands for unknown. After detect the two fields are either both zero or both positive, with
// cores not above threads.
struct MACHINE {
    int cores = 0;
    int threads = 0;
};

MACHINE detect() {
    MACHINE m;
    bool logical_count_success = false;
    bool physical_count_success = false;
    m.threads = GEN_MACHINE_INFO::get_logical_cpu_count(&logical_count_success);
    m.cores = GEN_MACHINE_INFO::get_core_cpu_count(&physical_count_success);
    if (!logical_count_success)
        m.threads = 0;
    if (!physical_count_success)
        m.cores = 0;
    // Replaces the physical count by the logical one, so a machine with 4 cores and 8 threads is
    // treated as having 8 of each.
    if (cfg_is_on("kcu_detected_procs_using_sysconf", false)) {
        m.cores = m.threads;
        physical_count_success = true;
    }
    const int num_hardware_threads_detected = m.threads;
    const int num_cores_detected = m.cores;
    KCU_ASSERT(!logical_count_success || num_hardware_threads_detected >= 1);
    KCU_ASSERT(!physical_count_success || num_cores_detected >= 1);
    KCU_DEBUG("Parallel init: Detected %d physical cores and %d hardware threads", m.cores, m.threads);
    if (logical_count_success && physical_count_success) {
        // The later code relies on cores never exceeding threads, so a detected 8 cores with 4
        // threads is lowered to 4 and 4.
        if (m.threads < m.cores) {
            m.cores = m.threads;
            KCU_DEBUG(
                "Parallel init: Found mismatch between number of hardware threads and physical cores. "
                "Decreasing "
                "core count to hardware thread count.");
        }
    } else if (logical_count_success) {
        // With one count missing, the other stands in for it here and in the next branch, so half
        // a detection never leaves a zero beside a real number.
        m.cores = m.threads;
        KCU_DEBUG(
            "Parallel init: Found number of hardware threads, but not number of physical cores. Assuming "
            "that "
            "num_cores = num_hardware_threads");
    } else if (physical_count_success) {
        m.threads = m.cores;
        KCU_DEBUG(
            "Parallel init: Found number of physical cores but couldn't determine number of hardware "
            "threads. "
            "Setting num_hardware_threads to num_cores_detected.");
    } else {
        KCU_DEBUG("Parallel init: couldn't detect number of cores or hardware threads.");
    }
    return m;
}

// Takes ownership: the message is deleted once posted, so the caller must not use it again.
void post(MSG_POST* message) {
    message->post();
    delete message;
}

// The project setting NUM_PARALLEL_PROCESSORS; false when it is invalid.
bool read_project_setting(CMP_FACADE* facade, COUNTS* counts) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf);
    bool opened_here = false;
    // A project that is already open is read as it is. Without one, a null facade or a project
    // that cannot be opened counts as "no setting": the result is true and the counts stay
    // untouched.
    if (!acf->is_project_open()) {
        if (facade == nullptr) {
            KCU_DEBUG("Parallel init: acf cannot open");
            return true;
        }
        FIO_PATH directory = facade->get_project_path();
        if (acf->open_project(directory.fullpath(), facade->get_design_base_name(),
                              facade->get_revision_name()) != ACF_MANAGER::LEGAL) {
            KCU_DEBUG("Parallel init: acf does not exist, suspects called from developer application");
            return true;
        }
        opened_here = true;
    }
    KCU_ASSERT(acf->is_project_open());
    acf->promote_selected_warnings_to_errors();
    KCU_DEBUG("Parallel init: acf: open");

    std::optional<std::string> value;
    {
        // The lock covers just the lookup. The value is copied into a string inside the scope
        // because the assignment belongs to the manager and is used further down without the lock.
        ACF_READ_LOCK_SCOPE lock(acf);
        ACF_MGR_INPUT_PARAMETERS params;
        params.set_variable_type(k_num_parallel_processors);
        if (const ACF_ASSIGNMENT* assignment = acf->get_global_assignment_ptr(params))
            value = assignment->get_value();
    }
    if (!value) {
        KCU_DEBUG("Parallel init: acf: missing");
        // The hint to specify a number is pointless for a user who did so by user ini, environment
        // or command parameter; initialize sets the flag for these before calling here.
        if (!counts->user_given)
            kcu_post_and_delete(kcu_msg_parallel_user_should_specify_num_proc());
        return true;
    }
    const std::string text = upper(*value);
    // DEFAULT leaves the counts as the weaker sources set them: with 4 from the environment, the
    // working count stays 4. ALL and a number both override them.
    if (text == KCU_PROCS_KEYWORD_DEFAULT) {
        KCU_DEBUG("Parallel init: acf: default");
    } else if (text == KCU_PROCS_KEYWORD_ALL) {
        counts->all = true;
        KCU_DEBUG("Parallel init: acf: all");
    } else {
        // A text that is not wholly a decimal integer is refused like a count below 1.
        const std::optional<int> n = whole_decimal(*value);
        if (!n || *n < 1) {
            kcu_post_and_delete(kcu_msg_parallel_bad_acf(*value));
            return false;
        }
        counts->working = *n;
        counts->all = false;
    }
    KCU_DEBUG("Parallel init: acf: %s", value->c_str());
    if (opened_here)
        acf->close_project();
    return true;
}

// n is the final thread count after the cap, while cores and threads describe the machine. The two
// can differ even for ALL: a cap of 4 on 8 cores and 16 threads is announced with n 4, cores 8 and
// threads 16.
void post_processor_messages(int n, int cores, int threads, bool all) {
    if (all) {
        if (threads == 0) {
            post(kcu_msg_parallel_cant_autodetect_processors());
        } else if (threads == 1) {
            post(kcu_msg_parallel_autodetect_one_processor());
        } else {
            const int num_cores_detected = cores;
            const int num_hardware_threads_detected = threads;
            // Holds because detect fills both counts or neither and keeps cores at or below
            // threads; a thread count of 0 or 1 was dealt with above.
            KCU_ASSERT(num_cores_detected >= 1);
            KCU_ASSERT(num_hardware_threads_detected >= num_cores_detected);
            if (cores < threads)
                post(kcu_msg_parallel_autodetect_multiple_processors_more_logical(n, cores, threads));
            else
                post(kcu_msg_parallel_autodetect_multiple_processors(n, threads));
        }
        return;
    }
    // A serial compile chosen by the user is worth a message only when the machine has at least
    // two threads. Regression test mode suppresses it unless the configuration variable asks for
    // it.
    if (n < 2) {
        if (threads >= 2 && (!tst_is_regtest_mode() ||
                             cfg_is_on("KCU_CRIT_WARN_SERIAL_COMPILE_WITH_MULTIPLE_PROCESSORS", false)))
            post(kcu_msg_serial_compile_detected_multiple_processors(threads));
        return;
    }
    post(kcu_msg_parallel_show_manual_num_procs(n));
    // A thread count of 0 means that detection failed, so nothing can be said about asking for too
    // many.
    if (threads > 0 && threads < n)
        post(kcu_msg_parallel_too_many_processors(n, threads));
}

}  // namespace

// Reads a leading number and ignores what follows, unlike whole_decimal: "8 cores" gives 8 and
// "abc" gives 0. Only a value outside the range of int gives none. The text must not be null.
std::optional<int> kcu_read_processor_count(const char* text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int KCU_THREAD_RESOURCE_MANAGER::s_number_of_inits = 0;
int KCU_THREAD_RESOURCE_MANAGER::s_command_param_value = 0;
bool KCU_THREAD_RESOURCE_MANAGER::s_max_procs_limited_by_user = false;
bool KCU_THREAD_RESOURCE_MANAGER::s_on_by_default = false;
// The thread count last announced; it keeps repeated initializations from posting the same
// messages again.
int KCU_THREAD_RESOURCE_MANAGER::s_last_count = 0;

// -1 asks for all processors, 0 means that no parameter was given, and a positive value is the
// count itself. It takes effect at the next initialize.
void KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(int value) {
    KCU_ASSERT(value >= -1);
    s_command_param_value = value;
}

bool KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user() {
    return s_max_procs_limited_by_user;
}

// This is the configured cap on the default count, not what the machine was found to have.
int KCU_THREAD_RESOURCE_MANAGER::get_max_num_procs_supported() {
    return kcu_max_default_processors();
}

// Returns false only for an invalid project setting. PUT_PROCESSOR_MANAGER is then not initialized
// by this call, and the limited-by-user flag keeps its former value.
bool KCU_THREAD_RESOURCE_MANAGER::initialize(CMP_FACADE* facade, bool on_by_default) {
    MACHINE m = detect();
    // Unless the ini variable allows more, one thread per core is the limit: 8 cores with 16
    // threads count as 8 threads from here on, in the messages too.
    if (!cfg_is_on("enable_korvane_veltrathreading", false))
        m.threads = std::min(m.threads, m.cores);
    s_on_by_default = on_by_default;
    KCU_DEBUG("Parallel init: %s by default", on_by_default ? "on" : "off");

    COUNTS counts;
    counts.user_given = s_command_param_value != 0;

    const std::string user_ini = cfg_get_user_ini_value(CFG_USER_INI_NUM_PARALLEL_PROCESSORS);
    if (!user_ini.empty()) {
        counts.user_given = true;
        KCU_DEBUG("Parallel init: user ini: raw %s", user_ini.c_str());
        if (upper(user_ini) == KCU_PROCS_KEYWORD_ALL) {
            counts.all = true;
            KCU_DEBUG("Parallel init: user ini: all");
        } else {
            const int count = apply_number("NUM_PARALLEL_PROCESSORS", user_ini, &counts);
            KCU_DEBUG("Parallel init: user ini: %d", count);
        }
    } else {
        KCU_DEBUG("Parallel init: user ini: missing");
    }

    if (const char* env = std::getenv("KORVANE_NUM_PARALLEL_PROCESSORS")) {
        counts.user_given = true;
        KCU_DEBUG("Parallel init: env var: raw %s", upper(env).c_str());
        // The environment value is compared exactly as written, whereas the ini and project values
        // are upper-cased first. A lower-case "all" here is read as a number, gives 0 and is
        // ignored with a line on the error stream.
        if (std::string(env) == KCU_PROCS_KEYWORD_ALL) {
            counts.all = true;
            KCU_DEBUG("Parallel init: env var: all");
        } else {
            const int count = apply_number("KORVANE_NUM_PARALLEL_PROCESSORS", env, &counts);
            KCU_DEBUG("Parallel init: env var: %d", count);
        }
    }

    if (!read_project_setting(facade, &counts)) {
        KCU_DEBUG("Parallel init: failed to load settings");
        return false;
    }

    // Read after the project setting and therefore stronger: 8 in the project and 2 here give 2.
    const std::string ini = cfg_get_value("kcu_num_procs");
    if (!ini.empty()) {
        KCU_DEBUG("Parallel init: user ini: raw %s", ini.c_str());
        if (upper(ini) == KCU_PROCS_KEYWORD_ALL) {
            counts.all = true;
            KCU_DEBUG("Parallel init: ini: all");
        } else {
            const int count = apply_number("kcu_num_procs", ini, &counts);
            KCU_DEBUG("Parallel init: user ini: %d", count);
        }
    } else {
        KCU_DEBUG("Parallel init: ini: missing");
    }

    // The strongest source comes last. A value of 0 leaves everything decided so far in place.
    const int cmd_setting = s_command_param_value;
    KCU_DEBUG("Parallel init: cmd: raw %d", cmd_setting);
    if (cmd_setting == -1) {
        counts.all = true;
    } else if (cmd_setting >= 1) {
        counts.working = cmd_setting;
        counts.all = false;
    } else if (cmd_setting != 0) {
        KCU_INTERNAL_ERROR("cmd_setting has illegal value");
    }
    KCU_DEBUG("Parallel init: loaded settings. max is %s, # is %d", counts.all ? "yes" : "no",
              counts.working);

    int threads = 0;
    int cores = 0;
    if (counts.all) {
        s_max_procs_limited_by_user = false;
        threads = m.threads;
        cores = m.cores;
        KCU_DEBUG("Parallel init: using all %d detected hardware threads(s) and %d detected core(s)", threads,
                  cores);
        // Without a detected thread count, ALL falls back to one thread on one core, a serial
        // compile.
        if (m.threads < 1) {
            threads = cores = 1;
            KCU_DEBUG("Parallel init: No hardware threads detected. Parallel will be disabled.");
        }
    } else {
        s_max_procs_limited_by_user = true;
        threads = counts.working;
        // The threads follow the request even beyond the machine, but the cores do not: 16
        // requested on 8 cores gives 16 threads and 8 cores.
        cores = std::min(counts.working, m.cores);
        KCU_DEBUG("Parallel init: using %d thread(s) and %d core(s)", threads, cores);
    }

    const int cap = kcu_max_default_processors();
    // The cap is read once: so is its warning.
    static bool s_cap_warned = false;
    if (const std::optional<int> ignored = kcu_ignored_max_default_processors(); ignored && !s_cap_warned) {
        s_cap_warned = true;
        std::cerr << "KCU_MAX_DEFAULT_PROCESSORS=" << *ignored
                  << ": not a processor count (a whole number from 1); ignored" << std::endl;
    }
    // The cap applies to an explicit request as well as to ALL. With a cap of 4, the 16 threads
    // and 8 cores from above become 4 and 4.
    if (cap < threads) {
        threads = cap;
        cores = std::min(cap, cores);
        KCU_DEBUG("Parallel init: limiting # procs to %d", threads);
    }

    KCU_DEBUG("Parallel init: used %d procs on last init", s_last_count);
    // Messages appear only for flows that are parallel by default, and only when the count differs
    // from the one last announced. The starting value of 0 makes the first such call post.
    if (s_on_by_default && threads != s_last_count) {
        post_processor_messages(threads, m.cores, m.threads, counts.all);
        s_last_count = threads;
    }
    PUT_PROCESSOR_MANAGER::initialize(cores, threads);
    return true;
}

// Puts the panel into the report's current folder, so the caller must have made the right folder
// current beforehand.
void KCU_THREAD_RESOURCE_MANAGER::create_report_panel(RDB_REPORT* report) {
    KCU_ASSERT(report != NULL);
    RDB_FOLDER_OBJECT* parent_folder = report->get_current_folder();
    KCU_ASSERT(parent_folder != NULL);
    create_report_panel(parent_folder);
}

void KCU_THREAD_RESOURCE_MANAGER::create_report_panel(RDB_FOLDER_OBJECT* folder) {
    if (!PUT_PROCESSOR_MANAGER::is_initialized()) {
        KCU_DEBUG("PUT is not being initialized. No parallel process is being used.");
        return;
    }
    const PUT_PROCESSOR_MANAGER::STATS stats = PUT_PROCESSOR_MANAGER::get_stats();
    KCU_ASSERT(stats.max_procs_allowed >= 1);
    KCU_ASSERT(stats.max_procs_used >= 1);
    KCU_ASSERT(stats.max_procs_significantly_used >= 1);
    bool logical_count_success = false;
    // Asks the machine again instead of using the count from initialize, which may have been
    // lowered to the number of cores. If that fails, the number used stands in.
    int detected = GEN_MACHINE_INFO::get_logical_cpu_count(&logical_count_success);
    if (!logical_count_success)
        detected = stats.max_procs_used;
    // One processor allowed on a machine with one leaves nothing to report. A flow that is not
    // parallel by default gets a panel only if it used more than one.
    if (stats.max_procs_allowed == 1 && detected == 1)
        return;
    if (!s_on_by_default && stats.max_procs_used == 1)
        return;

    RDB_TABLE_OBJECT* table = nullptr;
    // A second call for the same folder refills the existing table instead of adding another. The
    // header is cleared along with the rows because it is set again only under certain conditions,
    // and an old warning would otherwise remain.
    if (RDB_OBJECT* parallel_object = folder->find_object_by_path(RDB_PARALLEL_COMPILATION)) {
        KCU_DEBUG("Parallel: reusing old report panel");
        KCU_ASSERT(parallel_object->get_type() == RDB_TABLE_TYPE);
        table = static_cast<RDB_TABLE_OBJECT*>(parallel_object);
        table->clear_rows();
        table->set_header("");
    } else {
        KCU_DEBUG("Parallel: creating new report panel");
        table = rdb_create_table(RDB_PARALLEL_COMPILATION);
        folder->add_object_to_list_top(table);
    }

    table->add_row(rdb_create_row({"Processors", "Number"}));
    // With 1 allowed and 4 detected in a flow that is parallel by default, the header suggests
    // enabling parallel compilation; with 8 allowed and 4 detected, it warns of too many.
    // Otherwise it stays empty.
    if (stats.max_procs_allowed == 1 && detected > 1 && s_on_by_default)
        table->set_header(
            "Parallel compilation was disabled, but you have multiple processors available. Enable parallel "
            "compilation to reduce compilation time.");
    else if (detected < stats.max_procs_allowed)
        table->set_header(
            "Parallel compilation attempted to use more processors than were available, which may cause "
            "increased compilation time. For lowest compilation time, correct your settings.");
    table->add_row(rdb_create_row({"Number detected on machine", std::to_string(detected)}));
    table->add_row(rdb_create_row({"Maximum allowed", std::to_string(stats.max_procs_allowed)}));
}
