// The Tcl virtual filesystem: a real interpreter with a partition's SDC model mounted.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "constraints/khd_tcl_filesystem_callbacks.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "khd_tcl_filesystem_sys.h"
#include "khd_utils_design.h"
#include "store_kcd.h"
#include "testkit.h"

namespace khd_tcl_filesystem_test {

namespace fs = std::filesystem;

// The second line finds sub.tcl through info script, so running this text also exercises a nested
// source whose path Tcl builds itself. The whole text is 82 bytes, 26 for the first line and 56
// for the second, and the size and seek checks compare against that length.
const char* const k_core_text =
    "set ::sdc_seen model_copy\nsource [file join [file dirname [info script]] sub.tcl]\n";

// Gives each test a fresh interpreter and a partition m_a whose SDC model holds three files. Tests
// mount and unmount through a proxy in a local scope, so lines after that scope run against the
// native filesystem in the same interpreter.
class KhdTclFilesystem : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        // The model's files are keyed by full path, so the directory is first brought to canonical
        // form. Appending "x" and taking the parent also drops any trailing slash, which keeps
        // in_dir from producing a double one.
        m_dir = fs::weakly_canonical(fs::path(project_dir()) / "x").parent_path().string();
        KDB_STATE* state = m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        KDB_PATH path = state->get_path();
        path.set(KDB_PATH::MODEL, KHD_SDC_DATABASE_MODEL::s_model_type_string);
        auto* model = new KHD_SDC_DATABASE_MODEL(path);
        model->get_files()[in_dir("core.sdc")] = k_core_text;
        model->get_files()[in_dir("sub.tcl")] = "set ::sub_seen 1\n";
        // Present but empty: it must answer with size 0 and not be mistaken for a missing file.
        model->get_files()[in_dir("empty.sdc")] = "";
        state->put_model(model);
        // On disk the same file says something else: a mounted script must never see it.
        std::ofstream(in_dir("core.sdc")) << "set ::sdc_seen disk_copy\n";
        // This directory exists only on disk and is not in the model. Tests compare its listing
        // before and after a script to see whether anything reached the disk.
        m_real = in_dir("real");
        fs::create_directories(m_real);
        std::ofstream(m_real + "/victim.txt") << "keep me\n";
        // Tcl wants this call before the first interpreter is created, because it sets up the
        // library's own state.
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        atcl_watch_load_command(m_interp);
    }
    // The mount proxies are locals of the test bodies, so they have already unmounted when the
    // interpreter is deleted here.
    void TearDown() override {
        Tcl_DeleteInterp(m_interp);
        KHD_UTILS_DESIGN::TearDown();
    }
    std::string in_dir(const std::string& name) const { return m_dir + "/" + name; }
    // Returns only the completion code. The text stays in the interpreter until the next
    // evaluation replaces it, so result() has to be read before another script runs.
    int eval(const std::string& script) { return Tcl_Eval(m_interp, script.c_str()); }
    std::string result() const { return Tcl_GetStringResult(m_interp); }
    // A failing script is reported with its error text but does not stop the test; the caller then
    // receives that error text as the result.
    std::string eval_ok(const std::string& script) {
        EXPECT_EQ(eval(script), TCL_OK) << script << ": " << result();
        return result();
    }
    // Reads the disk through the C++ library, so a Tcl mount cannot affect the answer. Only names
    // are compared, not contents, and the set makes directory order irrelevant.
    std::set<std::string> real_entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_real))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Asks the path callback directly, without going through a Tcl command: TCL_OK means the
    // mounted filesystem takes the path, -1 leaves it to the next one. The reference is held
    // across the call because a new object starts at count zero, and a callee that took and
    // released one would free it.
    int claims(const std::string& path) {
        Tcl_Obj* obj = Tcl_NewStringObj(path.c_str(), -1);
        Tcl_IncrRefCount(obj);
        const int answer = khd_tcl_vfs_path_in_filesystem(obj, nullptr);
        Tcl_DecrRefCount(obj);
        return answer;
    }

    std::string m_dir;
    std::string m_real;
    // Owned by the fixture: created in SetUp and deleted in TearDown.
    Tcl_Interp* m_interp = nullptr;
};

// The steps share one mount and build on each other: channel ids count up from the first source,
// and message counts are cleared midway. Inserting an open or a source changes the ids expected
// further down.
TEST_F(KhdTclFilesystem, MountedScriptsReadTheModelAndStatAccessAndSeekAnswerFromIt) {
    TK_MESSAGES messages;
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        // sub.tcl exists only in the model, so ::sub_seen can be set only if the nested source
        // also went through the mount.
        eval_ok("source " + in_dir("core.sdc"));
        EXPECT_EQ(eval_ok("set ::sdc_seen"), "model_copy");
        EXPECT_EQ(eval_ok("set ::sub_seen"), "1");

        const std::string core = in_dir("core.sdc");
        EXPECT_EQ(eval_ok("file exists " + core), "1");
        EXPECT_EQ(eval_ok("file readable " + core), "1");
        EXPECT_EQ(eval_ok("file executable " + core), "0");
        EXPECT_EQ(eval_ok("file writable " + core), "0");
        EXPECT_EQ(eval_ok("file exists " + in_dir("missing.sdc")), "0");
        EXPECT_EQ(messages.size(), 0u);  // access checks are silent
        EXPECT_EQ(eval_ok("file size " + core), std::to_string(std::strlen(k_core_text)));
        // 33060 is octal 0100444: 32768 for a regular file plus 292 for read permission to all. It
        // agrees with the readable, writable and executable answers above.
        EXPECT_EQ(eval_ok("file stat " + core + " st; list $st(mode) $st(type) $st(mtime)"), "33060 file 0");
        EXPECT_EQ(eval_ok("file size " + in_dir("empty.sdc")), "0");

        // A missing file is missing, whatever errno said before; a refusal leaves the result as Tcl gave
        // it to the command (empty) and posts why.
        const std::string missing = in_dir("missing.sdc");
        // In the first three rows Tcl words the error itself from errno, so the exact text is
        // checked. The other rows are refused by the mount, which leaves the result empty.
        const struct {
            std::string script;
            std::string result;
        } missing_rows[] = {
            {"file size " + missing, "could not read \"" + missing + "\": no such file or directory"},
            {"source " + missing, "couldn't read file \"" + missing + "\": no such file or directory"},
            {"file mtime " + missing, "could not read \"" + missing + "\": no such file or directory"},
            {"open " + missing, ""},
            {"open " + core + " w", ""},
            {"cd /", ""},
            {"exec true", ""},
            {"glob *", ""},
        };
        for (const auto& row : missing_rows) {
            // A stale, unrelated errno: if a callback failed without setting its own, Tcl would
            // report a socket error in place of "no such file or directory".
            errno = ENOTSOCK;
            // A leftover result from earlier. The rows expecting an empty string would show
            // "before" if it survived the command.
            Tcl_SetObjResult(m_interp, Tcl_NewStringObj("before", -1));
            EXPECT_EQ(Tcl_EvalEx(m_interp, row.script.c_str(), -1, TCL_EVAL_DIRECT), TCL_ERROR) << row.script;
            EXPECT_EQ(result(), row.result) << row.script;
        }
        // The three are cd, exec and glob; the single 19105 is the open of core.sdc for writing.
        // The list is then cleared so that the counts below start from zero.
        EXPECT_EQ(messages.count(19087), 3u);
        EXPECT_EQ(messages.count(19105), 1u);
        messages.clear();
        // Setting a time succeeds and changes nothing.
        EXPECT_EQ(eval_ok("file mtime " + core + " 5"), "0");

        EXPECT_EQ(eval("file size " + in_dir("missing.sdc")), TCL_ERROR);
        EXPECT_EQ(eval("open " + in_dir("missing.sdc")), TCL_ERROR);
        // Both the size query and the open post the message. This is an ASSERT because the next
        // check indexes the first record.
        ASSERT_EQ(messages.count(19104), 2u);
        EXPECT_EQ(
            messages.with_id(19104)[0].text,
            "\"" + in_dir("missing.sdc") +
                "\" cannot be found in the Zedra Korvane Crest project database files. Ensure that the "
                "missing source file is listed as an SDC_ENTITY_FILE or TCL_ENTITY_FILE assignment in the "
                "Korvane Settings File (.ksf).");

        // The channel list is taken before and after a refused open, to show that the refusal
        // leaves no half-made channel behind.
        const std::string channels = eval_ok("file channels");
        EXPECT_EQ(eval("open " + core + " w"), TCL_ERROR);
        EXPECT_EQ(messages.count(19105), 1u);
        EXPECT_EQ(eval_ok("file channels"), channels);

        // The two sourced files took ids 1 and 2.
        EXPECT_EQ(eval_ok("set f [open " + core + "]"), "3");
        // Seeking to the end gives 82, the text's length, and a read there returns nothing. Going
        // back 1000 from 82 would give -918, which is clamped to 0, so the following gets returns
        // the first line again.
        EXPECT_EQ(eval_ok("seek $f 0 end; tell $f"), std::to_string(std::strlen(k_core_text)));
        EXPECT_EQ(eval_ok("read $f"), "");
        EXPECT_EQ(eval_ok("seek $f -1000 current; tell $f"), "0");
        EXPECT_EQ(eval_ok("gets $f"), "set ::sdc_seen model_copy");
        EXPECT_EQ(eval_ok("set g [open " + in_dir("sub.tcl") + "]"), "4");
        // Both left open: the unmount closes them.
    }
    // The variable f still holds its channel name, but the channel went away with the mount.
    EXPECT_EQ(eval("gets $f"), TCL_ERROR);
    EXPECT_EQ(eval_ok("file exists " + in_dir("missing.sdc")), "0");
    // The same path now yields the disk's text, so nothing of the model remains visible after the
    // unmount.
    EXPECT_EQ(eval_ok("source " + in_dir("core.sdc") + "; set ::sdc_seen"), "disk_copy");

    KHD_TCL_FILESYSTEM_MOUNT_PROXY again(m_interp, m_a);
    // Ids start again at 1 for each mount, although the earlier one had reached 4.
    EXPECT_EQ(eval_ok("set f [open " + in_dir("core.sdc") + "]"), "1");
    // The proxy "again" is still alive here, and a second mount on top of it is an internal error,
    // not a nested mount.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF((KHD_TCL_FILESYSTEM_MOUNT_PROXY(m_interp, m_a))), "!already_mounted");
}

// Checks when the path callback declines: with no mount, for an empty path, and while the load
// flag is on.
TEST_F(KhdTclFilesystem, LoadAndEmptyPathsAreLeftToTheNativeFilesystem) {
    EXPECT_EQ(claims(in_dir("core.sdc")), -1);  // nothing mounted
    KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
    EXPECT_EQ(claims(in_dir("core.sdc")), TCL_OK);
    EXPECT_EQ(claims(""), -1);
    // The flag is global, not tied to this interpreter or mount, so it must be switched off again
    // before the checks that follow.
    gen_set_atcl_load(true);
    EXPECT_EQ(claims(in_dir("core.sdc")), -1);
    gen_set_atcl_load(false);
    // The load command itself sets the flag: loading a missing library fails natively, not with 19104.
    TK_MESSAGES messages;
    EXPECT_EQ(eval("load " + in_dir("nosuch.so")), TCL_ERROR);
    EXPECT_EQ(messages.count(19104), 0u);

    // The separator follows the slash found in the path itself and not the platform the test runs
    // on: a path with a backslash answers with a backslash.
    for (const auto& [path, separator] :
         {std::pair<std::string, std::string>{"a/b.sdc", "/"}, {"a\\b.sdc", "\\"}}) {
        Tcl_Obj* obj = Tcl_NewStringObj(path.c_str(), -1);
        Tcl_IncrRefCount(obj);
        Tcl_Obj* answer = khd_tcl_vfs_filesystem_separator(obj);
        // The returned object is given a reference for as long as its string is read, and the
        // release afterwards lets Tcl free it.
        Tcl_IncrRefCount(answer);
        EXPECT_STREQ(Tcl_GetString(answer), separator.c_str());
        Tcl_DecrRefCount(answer);
        Tcl_DecrRefCount(obj);
    }
}

// Runs each script under one mount and demands three things: an error, an empty result and an
// unchanged directory listing. The posted messages are compared afterwards, as a whole and in
// order.
TEST_F(KhdTclFilesystem, EveryRouteToTheDiskOrToProcessesFailsWhileMounted) {
    const std::string victim = m_real + "/victim.txt";
    // A tclIndex is read from the disk even while mounted, so it needs rows of its own showing
    // that writing, deleting, renaming and creating one are still refused.
    const std::string index = m_real + "/tclIndex";
    std::ofstream(index) << "# index\n";
    struct ROW {
        const char* route;
        std::string script;
    };
    // The order matters, because the expected list of refused commands below follows it. Of the 23
    // rows, 20 post 19087 with a command name and 3 post 19105 for an open that would write.
    const ROW rows[] = {
        {"exec", "exec touch " + m_real + "/by_exec"},
        {"hidden exec", "interp invokehidden {} exec touch " + m_real + "/by_hidden"},
        {"exposed exec", "interp expose {} exec x; x touch " + m_real + "/by_exposed"},
        {"child exec", "interp create child; child eval {exec touch " + m_real + "/by_child}"},
        {"pipeline", "close [open \"|touch " + m_real + "/by_pipe\"]"},
        {"pipeline r+", "close [open {|touch " + m_real + "/by_pipe2} r+]"},
        {"cd", "cd " + m_real},
        {"glob", "glob " + m_real + "/*"},
        {"delete", "file delete " + victim},
        {"rename", "file rename " + victim + " " + m_real + "/renamed.txt"},
        {"mkdir", "file mkdir " + m_real + "/newdir"},
        {"copy", "file copy " + victim + " " + m_real + "/copy.txt"},
        {"tempfile", "close [file tempfile name " + m_real + "/tmp]"},
        {"write", "close [open " + m_real + "/new.txt w]"},
        {"tempfile command", "close [::tcl::file::tempfile name " + m_real + "/tmp]"},
        {"delete command", "::tcl::file::delete " + victim},
        {"tclIndex write", "close [open " + index + " w]"},
        {"tclIndex append", "close [open " + index + " a]"},
        {"tclIndex delete", "file delete -force " + index},
        {"tclIndex rename", "file rename " + index + " " + m_real + "/moved"},
        {"tclIndex mkdir", "file mkdir " + m_real + "/tclIndex"},
        {"tclIndex below mkdir", "file mkdir " + m_real + "/d/tclIndex"},
        {"socket", "close [socket -server {} 0]"},
    };
    const std::set<std::string> before = real_entries();
    TK_MESSAGES messages;
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        for (const ROW& row : rows) {
            EXPECT_EQ(eval(row.script), TCL_ERROR) << row.route;
            EXPECT_EQ(result(), "") << row.route;  // the refusal is posted, not put in the result
            EXPECT_EQ(real_entries(), before) << row.route;
        }
    }
    std::vector<std::string> refused;
    // Cuts the command's name out of the message. The lead-in up to and including the first quote
    // is 17 characters; for "exec" the closing quote is at index 21, so 21 - 17 = 4 characters are
    // kept.
    for (const MSG_RECORD& record : messages.with_id(19087))
        refused.push_back(record.text.substr(17, record.text.find("\" is not") - 17));
    // Pipelines are reported as "open |" and an ellipsis (the three UTF-8 bytes), without the
    // command they would have run. The ::tcl::file:: commands appear under their public names,
    // such as "file delete".
    EXPECT_EQ(refused, (std::vector<std::string>{"exec",
                                                 "interp",
                                                 "interp",
                                                 "interp",
                                                 "open |\xe2\x80\xa6",
                                                 "open |\xe2\x80\xa6",
                                                 "cd",
                                                 "glob",
                                                 "file delete",
                                                 "file rename",
                                                 "file mkdir",
                                                 "file copy",
                                                 "file tempfile",
                                                 "file tempfile",
                                                 "file delete",
                                                 "file delete",
                                                 "file rename",
                                                 "file mkdir",
                                                 "file mkdir",
                                                 "socket"}));
    EXPECT_EQ(messages.count(19105), 3u);  // the two writes and the tclIndex write
    // The file is on disk, yet without a mounted partition the manager raises an internal error
    // and does not fall back to the disk.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().file_exists(victim)),
              "m_mounted_partition != nullptr");

    // After the scope every command works as before.
    EXPECT_EQ(eval_ok("exec echo ok"), "ok");
    // Creating "child" works only if the refused row above did not already create an interpreter
    // of that name.
    EXPECT_EQ(eval_ok("interp create child; child eval {set x 2}"), "2");
    EXPECT_EQ(eval_ok("set p [open {|echo piped}]; set t [gets $p]; close $p; set t"), "piped");
    // The two entries are victim.txt and tclIndex, untouched by all the refused rows.
    EXPECT_EQ(eval_ok("llength [glob " + m_real + "/*]"), "2");
    eval_ok("file copy " + victim + " " + m_real + "/copy.txt");
    EXPECT_TRUE(fs::exists(m_real + "/copy.txt"));
    eval_ok("file delete " + index + "; close [::tcl::file::tempfile name " + m_real + "/tmp]");
    EXPECT_FALSE(fs::exists(index));
}

// The auto-loader's index is read from the disk while mounted, and only read.
TEST_F(KhdTclFilesystem, ATclIndexIsReadFromTheDisk) {
    const std::string index = m_real + "/tclIndex";
    std::ofstream(index) << "set ::index_seen 1\n";
    KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
    // The path is not in the model, but the mounted filesystem still takes it, on account of its
    // file name, and serves it from the disk.
    EXPECT_EQ(claims(index), TCL_OK);
    // 19 is the length of the index line written above, newline included. It is readable but not
    // writable.
    EXPECT_EQ(eval_ok("list [file exists " + index + "] [file readable " + index + "] [file writable " +
                      index + "] [file size " + index + "]"),
              "1 1 0 19");
    EXPECT_EQ(eval_ok("source " + index + "; set ::index_seen"), "1");
    // The name alone does not make a tclIndex exist; the disk is asked, and this directory is not
    // there.
    EXPECT_EQ(eval_ok("file exists " + m_real + "/missing/tclIndex"), "0");
}

// Whatever the script did to the replaced commands, the unmount brings the hidden ones back, cancels
// its "after" events and closes its channels.
TEST_F(KhdTclFilesystem, TheUnmountUndoesWhatTheScriptDidToTheReplacements) {
    const std::string made = m_real + "/made";
    TK_MESSAGES messages;
    int unmounted = TCL_OK;
    // Sorted, because Tcl promises no order for the channel list.
    std::string channels_before = eval_ok("lsort [file channels]");
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        // Moves the replacements to other names. The unmount has to restore the original open and
        // file and also remove the renamed copies, which is checked further down.
        eval_ok("rename open kept_open; rename file kept_file");
        // This trace fires when the replacement glob is deleted, that is, during the unmount
        // itself. Both its direct exec and the event it schedules must come to nothing.
        eval_ok("trace add command glob delete {apply {args {catch {exec touch " + made +
                "_trace}; after 0 {exec touch " + made + "_trace_after}}}}");
        // These events would run only once the event loop turns, when the real exec is back, so
        // they have to be cancelled and not merely refused.
        eval_ok("after 0 [list exec touch " + made + "_after]; after idle [list exec touch " + made +
                "_idle]");
        eval_ok("set pipe [chan pipe]; set idx [kept_open " + in_dir("core.sdc") + "]");
        // Puts a script procedure where the original cd must return. The unmount deletes it,
        // restores the original and reports the clash.
        eval_ok("proc cd args {return script_cd}");
        EXPECT_EQ(eval_ok("set x kept"), "kept");
        // Called explicitly because a destructor cannot hand back the code. The clash message
        // replaces "kept", the script's last result.
        unmounted = mount.unmount();
        EXPECT_EQ(result(), "the Tcl command \"cd\" was made while it was refused; it is deleted");
        // A second unmount does nothing and succeeds, so the destructor at the end of the scope is
        // harmless after an explicit call.
        EXPECT_EQ(mount.unmount(), TCL_OK);
    }
    EXPECT_EQ(unmounted, TCL_ERROR);
    // Gives any surviving timer or idle event its chance to run before the directory is inspected.
    eval_ok("update");
    EXPECT_EQ(real_entries(), (std::set<std::string>{"victim.txt"}));
    EXPECT_EQ(eval_ok("lsort [file channels]"), channels_before);
    EXPECT_EQ(eval("kept_open " + in_dir("core.sdc")), TCL_ERROR);
    EXPECT_EQ(eval("kept_file exists x"), TCL_ERROR);
    EXPECT_EQ(eval_ok("set f [open " + m_real + "/victim.txt]; set t [gets $f]; close $f; set t"), "keep me");
    EXPECT_EQ(eval_ok("file exists " + m_real + "/victim.txt"), "1");
    EXPECT_EQ(eval_ok("llength [glob " + m_real + "/*]"), "1");
    EXPECT_EQ(eval_ok("set here [pwd]; cd $here; pwd"), eval_ok("pwd"));
    // An empty list shows that no original command was left hidden.
    EXPECT_EQ(eval_ok("interp hidden {}"), "");
    // The interpreter keeps the script's result when nothing clashed.
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        eval_ok("set y result_of_script");
        EXPECT_EQ(mount.unmount(), TCL_OK);
        EXPECT_EQ(result(), "result_of_script");
    }
}

// A mounted partition without an SDC model holds no files: path operations fail as for a missing file.
TEST_F(KhdTclFilesystem, APartitionWithoutAnSdcModelHoldsNoFiles) {
    TK_MESSAGES messages;
    KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_b);
    EXPECT_EQ(eval_ok("file exists " + in_dir("core.sdc")), "0");
    EXPECT_EQ(eval("source " + in_dir("core.sdc")), TCL_ERROR);
    EXPECT_EQ(eval("file mkdir " + in_dir("x/tclIndex")), TCL_ERROR);
    // Only the source posts this message: the existence check is silent, and mkdir is refused as a
    // command.
    EXPECT_EQ(messages.count(19104), 1u);
}

// With exec removed beforehand there is no original to hide. The refusal is installed all the
// same, and the unmount must remove it without bringing back an exec that never was.
TEST_F(KhdTclFilesystem, AnInterpreterWithoutExecGetsTheRefusalOnlyWhileMounted) {
    eval_ok("rename exec {}");
    TK_MESSAGES messages;
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        EXPECT_EQ(eval("exec echo"), TCL_ERROR);
        ASSERT_EQ(messages.count(19087), 1u);
        EXPECT_EQ(
            messages.with_id(19087)[0].text,
            "The Tcl command \"exec\" is not permitted in SDC files that are bound to a design entity, or in "
            "any Tcl files that those SDC files have sourced.");
    }
    EXPECT_EQ(eval_ok("info commands exec"), "");
    EXPECT_EQ(eval_ok("interp hidden {}"), "");
}

// The mount holds only for the thread that made it, even though the filesystem is registered with
// Tcl for the whole process.
TEST_F(KhdTclFilesystem, AnotherThreadsFileIoStaysNative) {
    const std::string real_file = m_real + "/victim.txt";
    KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
    TK_MESSAGES messages;
    std::string seen;
    std::thread other([&] {
        // A Tcl interpreter belongs to the thread that created it, so this thread makes and
        // deletes its own.
        Tcl_Interp* interp = Tcl_CreateInterp();
        const std::string script = "set f [open " + real_file +
                                   "]; set t [gets $f]; close $f; list $t [file exists " + in_dir("sub.tcl") +
                                   "]";
        // If the script fails, the string stays empty and the comparison after the join reports
        // it.
        if (Tcl_Eval(interp, script.c_str()) == TCL_OK)
            seen = Tcl_GetStringResult(interp);
        Tcl_DeleteInterp(interp);
        // Releases Tcl's per-thread data, which has to come after the thread's interpreter is
        // gone.
        Tcl_FinalizeThread();
    });
    other.join();
    // The disk file is read, and sub.tcl, present only in the model, is not found. Tcl puts braces
    // around the first element because it contains a space.
    EXPECT_EQ(seen, "{keep me} 0");
    EXPECT_EQ(messages.size(), 0u);
    // The mounting thread still reads the model.
    EXPECT_EQ(eval_ok("file exists " + in_dir("sub.tcl")), "1");
}

// Run in a process of its own: the switch is read once per process.
TEST_F(KhdTclFilesystem, TransientFilesAcceptWritesAndDropThem) {
    // Must come before the mount, and before anything else in the process that reads the switch.
    TK_INI_SCOPE ini{{"khd_tcl_vfs_enable_transient_files", "on"}};
    TK_MESSAGES messages;
    const std::set<std::string> before = real_entries();
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(m_interp, m_a);
        // With the switch on, a file in the model reports itself writable, unlike in the default
        // mode; a missing one still does not.
        EXPECT_EQ(eval_ok("file writable " + in_dir("core.sdc")), "1");
        EXPECT_EQ(eval_ok("file writable " + in_dir("missing.sdc")), "0");
        // The open and the write succeed, but the data goes nowhere: after six bytes are written
        // and flushed, the end of the file is still at 0.
        eval_ok("set f [open " + m_real +
                "/new.txt w]; puts $f hello; flush $f; seek $f 0 end; set n [tell $f]; "
                "close $f; set n");
        EXPECT_EQ(result(), "0");
        eval_ok("set f [open " + in_dir("core.sdc") + " a]; puts $f more; close $f");
        EXPECT_EQ(eval_ok("set f [open " + in_dir("core.sdc") + "]; set t [read $f]; close $f; set t"),
                  k_core_text);
    }
    EXPECT_EQ(real_entries(), before);
    // One message for each of the two opens for writing, new.txt and the append to core.sdc;
    // neither counts as a refusal.
    EXPECT_EQ(messages.count(21915), 2u);
    EXPECT_EQ(messages.count(19105), 0u);
}

}  // namespace khd_tcl_filesystem_test
