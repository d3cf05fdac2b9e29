#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core_ktl.h"
#include "khd_check_design.h"
#include "khd_debug_sys.h"
#include "khd_design_fixture.h"
#include "khd_ksf_reader_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace khd_settings_bytes_test {

// Latin-1 "café" and "naïve": bytes that are not UTF-8.
const std::string k_cafe = "caf\xe9";
const std::string k_naive = "na\xefve";
constexpr auto SEARCH_PATH = static_cast<ACF_VARIABLE_TYPE_ENUM>(356);
constexpr auto COMMENT = static_cast<ACF_VARIABLE_TYPE_ENUM>(187);

class KhdSettingsBytes : public KHD_DESIGN_FIXTURE {
  protected:
    // The flat block's namespace as the model file at the snapshot holds it.
    const HDB_NAMESPACE* stored_flat(KDB_BASIC_STATE& state, const std::string& snapshot) {
        KDB_PATH path(m_helper->service()->get_flat_block_vlnv("top"));
        path.set_snapshot(snapshot);
        if (!m_helper->service()->complete_path(path, 5) || !state.load(m_helper->service(), path, false))
            return nullptr;
        auto* model = dynamic_cast<HDB_MODEL*>(state.get_model(HDB_MODEL::s_model_type_string));
        return model ? model->get_namespace() : nullptr;
    }
};

// A settings value re-read into the flat namespace and an instance named in Latin-1 are saved with the
// flat block and read back byte for byte; the namespace's debug dumps are written, the bytes replaced.
TEST_F(KhdSettingsBytes, LatinOneTextSurvivesACommitAndTheDumps) {
    start_loaded("set_global_assignment -name SEARCH_PATH \"" + k_cafe + "\"\n");
    khd_reread_global_asgns_from_ksf(flat());
    const HDB_ASSIGNMENT* search = flat().find_assignment(SEARCH_PATH, "");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->get_value_str(), k_cafe) << "the settings file's bytes as written";
    HDB_INSTANCE_NAME* name = flat().create_instance_name_from_path("u_" + k_naive);
    flat().set_option(*name, COMMENT, k_naive + " " + k_cafe);

    ASSERT_TRUE(m_design->save_flat_block("placed"));
    KDB_BASIC_STATE state;
    const HDB_NAMESPACE* stored = stored_flat(state, "placed");
    ASSERT_NE(stored, nullptr);
    const HDB_ASSIGNMENT* stored_search = stored->find_assignment(SEARCH_PATH, "");
    ASSERT_NE(stored_search, nullptr);
    EXPECT_EQ(stored_search->get_value_str(), k_cafe);
    const HDB_INSTANCE_NAME* stored_name =
        stored->get_root()->find_in_descendants("u_" + k_naive, HDB_SCOPE_LOCAL);
    ASSERT_NE(stored_name, nullptr);
    const HDB_OPTION* comment = stored->find_option(*stored_name, COMMENT);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->get_value_str(), k_naive + " " + k_cafe);

    std::ostringstream dump;
    khd_write_debug_dump(dump, flat());
    EXPECT_NE(dump.str().find("caf\xef\xbf\xbd"), std::string::npos) << "U+FFFD for the byte";
    KHD_DEBUG::dump_flat_hdb(*m_design, KHD_SNAPSHOT::PLACED, true);
    KTL_ZIFSTREAM in;
    ASSERT_TRUE(
        in.open("khd_debug." + m_design->get_flat_block_vlnv().library + ".__flat__.placed-load.hdb.gz"));
    std::string text;
    ASSERT_TRUE(in.read_all(text));
    EXPECT_NE(text.find("na\xef\xbf\xbdve"), std::string::npos);
}

}  // namespace khd_settings_bytes_test
