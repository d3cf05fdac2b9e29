// The framework object of a compiler executable and the value type of one set assignment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cmp_kcu_facade.h"
#include "cmp_kexe.h"
#include "core_fstr.h"
#include "store_acf.h"

// One settings assignment given on the command line.
class KCU_ACF_SETTING {
  public:
    KCU_ACF_SETTING() = default;
    KCU_ACF_SETTING(ACF_VARIABLE_TYPE_ENUM variable, const char* value)
        : m_variable(variable), m_value(value ? value : "") {}
    KCU_ACF_SETTING(const KCU_ACF_SETTING&) = default;
    KCU_ACF_SETTING(KCU_ACF_SETTING&&) = default;
    KCU_ACF_SETTING& operator=(const KCU_ACF_SETTING&) = default;
    KCU_ACF_SETTING& operator=(KCU_ACF_SETTING&&) = default;

    ACF_VARIABLE_TYPE_ENUM get_variable() const { return m_variable; }
    const std::string& get_value() const { return m_value; }

  private:
    ACF_VARIABLE_TYPE_ENUM m_variable = ACF_VARIABLE_TYPE_INVALID;
    std::string m_value;
};

struct KCU_FRAMEWORK_DATA;

class KCU_FRAMEWORK : public KEXE_FRAMEWORK {
  public:
    ~KCU_FRAMEWORK() override;

    // The current framework of the process; null before the first and after the current one's end.
    static KCU_FRAMEWORK* get_kcu_instance();

    const char* get_exe_name() const override;
    const char* get_app_name() const override;
    const char* get_dbg_name() const override;
    const char* const* get_usages() const override;
    bool allows_tcl() const override { return true; }
    // The text becomes the project; true when there was none before.
    bool process_file_argument(const char* text) override;
    bool hook1() override = 0;

    bool is_tcl_mode() const override;
    void set_tcl_mode() override;
    // Pure, with a body subclasses call: makes the facade of the project and revision; true when
    // one was made.
    bool create_facade() override = 0;
    bool hook2() override = 0;
    void initialize_usagecast() override;
    bool hook3() override = 0;
    void hook4() override = 0;
    void hook5() override = 0;
    void cleanup_usagecast() override {}
    // Pure, with a body subclasses may call: releases the facade's databases, the device, the chip
    // entries and the revision's flow report; true.
    bool release_databases() override = 0;

    bool parallel_begin() override;
    void parallel_end() override {}
    bool is_grunt_mode() const override;
    void set_grunt_mode() override;
    const char* get_short_app_name() const override;

    void setup_exe_info(FSTR_EXECUTABLE_ENUM e);
    void setup_exe_info(FSTR_FLOW_ENUM f);

    void set_project(const char* text);
    const char* get_project() const;
    void set_cap(const char* text);
    const char* get_cap() const;

    void set_smart_recompile_enabled(bool on);
    bool smart_recompile_is_enabled() const;
    void set_read_ksf(const char* ksf_fullpath);
    bool is_read_ksf() const;
    const char* get_read_ksf() const;
    void set_write_ksf(const char* ksf_fullpath);
    bool is_write_ksf() const;
    const char* get_write_ksf() const;

    void set_multithread_command_parameter(int value);
    int64_t get_elapsed_time() const;
    double get_elapsed_cpu_time() const;
    bool check_if_customer_release() const;

    // The owned facade, or null; set_facade deletes the one held before and registers the new one.
    CMP_FACADE* get_facade() const;
    void set_facade(CMP_FACADE* facade);

    bool add_assignment(ACF_VARIABLE_TYPE_ENUM variable, const char* text);
    bool has_assignments() const;
    // The first acceptable value of the variable, in command-line order.
    std::optional<std::string> get_assignment(ACF_VARIABLE_TYPE_ENUM variable) const;
    bool set_assignments() const;
    bool write_assignments() const;
    bool write_ksf() const;

  protected:
    KCU_FRAMEWORK(FSTR_EXECUTABLE_ENUM e, bool skip_device_libraries);

  private:
    void set_report_file(const std::string& directory);
    KCU_FRAMEWORK_DATA* m_data;
};

// A framework whose hooks succeed and which releases the databases as every framework does.
class KCU_PLAIN_FRAMEWORK : public KCU_FRAMEWORK {
  public:
    KCU_PLAIN_FRAMEWORK(FSTR_EXECUTABLE_ENUM e, bool skip_device_libraries)
        : KCU_FRAMEWORK(e, skip_device_libraries) {}
    bool hook1() override { return true; }
    bool create_facade() override { return KCU_FRAMEWORK::create_facade(); }
    bool hook2() override { return true; }
    bool hook3() override { return true; }
    void hook4() override {}
    void hook5() override {}
    bool release_databases() override { return KCU_FRAMEWORK::release_databases(); }
};

// The framework of the Tcl command: releases nothing, its hooks succeed.
class KCU_TCL_FRAMEWORK : public KCU_PLAIN_FRAMEWORK {
  public:
    // The process's one instance, made on first use; the process's framework from then on, and again
    // from the first use after end_preparation.
    static KCU_TCL_FRAMEWORK* get();
    // Ends the preparation of the project being closed: when the instance is the process's framework,
    // it drops its facade and every report and is no longer the process's framework, as before its
    // first use.
    static void end_preparation();

    bool release_databases() override { return true; }

  private:
    KCU_TCL_FRAMEWORK() : KCU_PLAIN_FRAMEWORK(fstr_get_module_enum(), false) {}
};

// The framework of the fake fitter environments (executable 39, no device-resource libraries): releases
// nothing, its hooks succeed. Made current when first used; lives until process exit.
class KCU_FAKE_FITTER_ENV_FRAMEWORK : public KCU_PLAIN_FRAMEWORK {
  public:
    bool release_databases() override { return true; }

  private:
    friend KCU_FAKE_FITTER_ENV_FRAMEWORK* kcu_get_fake_fitter_framework();
    KCU_FAKE_FITTER_ENV_FRAMEWORK() : KCU_PLAIN_FRAMEWORK(FSTR_EXECUTABLE_FIT, true) {}
};

KCU_FAKE_FITTER_ENV_FRAMEWORK* kcu_get_fake_fitter_framework();
