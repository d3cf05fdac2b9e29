/*
 * Checks how KHD_NATIVE_STATE and KHD_FLAT_STATE hand out the models held by their inner kdb
 * state. Tests put models in through the helpers below and read them back by has_ and get_ calls
 * or by the typed template calls. A lookup goes by model name and type, and a getter may go one
 * step further to the content inside the model. Which accessors work depends on the state: the
 * native one refuses the chip database, the flat one refuses netlist and routing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "khd_state_details_sys.h"
#include "model/khd_state_impl.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_state_test {

// The paths share library, version and snapshot and differ only in the model name, so within one
// state the name alone tells models apart.
KDB_PATH model_path(const std::string& name) {
    KDB_PATH path(KDB_VLNV("_compiler", "top", "u1", "1.0"));
    path.set_snapshot("synthesized");
    path.set_model(name);
    return path;
}

// The state takes ownership with put_model, so callers must not delete the result; they keep it
// for comparing addresses, and it is valid only while the state lives.
HDB_MODEL* put_hdb_model(KHD_STATE& state, const std::string& name = "names") {
    auto* model = new HDB_MODEL(model_path(name), HDB_NAMESPACE::create("top", "u1"));
    state.get_kdb_state()->put_model(model);
    return model;
}

CDB_ATOM_KDB_MODEL* put_netlist_model(KHD_STATE& state, const std::string& name = "netlist") {
    auto* model = new CDB_ATOM_KDB_MODEL(model_path(name));
    state.get_kdb_state()->put_model(model);
    return model;
}

CDB_ROUTING_MODEL* put_routing_model(KHD_STATE& state, const std::string& name = "routing") {
    auto* model = new CDB_ROUTING_MODEL(model_path(name));
    state.get_kdb_state()->put_model(model);
    return model;
}

CDB_CHIP_KDB_MODEL* put_chip_model(KHD_STATE& state) {
    // The flat state looks its chip model up by the type string, so it has to be stored under that
    // name to be found.
    auto* model = new CDB_CHIP_KDB_MODEL(model_path(CDB_CHIP_KDB_MODEL::s_model_type_string));
    state.get_kdb_state()->put_model(model);
    return model;
}

TEST(KhdState, FreshStatesHaveNoModels) {
    KHD_NATIVE_STATE native;
    KHD_FLAT_STATE flat;
    ASSERT_NE(native.get_kdb_state(), nullptr);
    EXPECT_NE(dynamic_cast<KDB_BASIC_STATE*>(native.get_kdb_state()), nullptr);
    EXPECT_FALSE(native.has_hdb());
    EXPECT_FALSE(native.has_netlist());
    EXPECT_FALSE(native.has_routing());
    EXPECT_FALSE(flat.has_hdb());
    EXPECT_FALSE(flat.has_chip_db());
}

// For an unserved model even the has_ call raises an error instead of answering false, so a caller
// has to know which kind of state it holds before asking.
TEST(KhdState, AccessesOfMissingWrongOrUnservedModelsAreInternalErrors) {
    KHD_NATIVE_STATE native;
    KHD_FLAT_STATE flat;
    put_routing_model(native, "netlist");  // a model of another type under the netlist's name
    const KHD_NATIVE_STATE& const_native = native;
    const KHD_FLAT_STATE& const_flat = flat;
    struct CASE {
        const char* what;
        // The call is wrapped so that it runs inside TK_INTERNAL_ERROR_OF, row by row, and not
        // while the table is built.
        std::function<void()> access;
        std::string condition;
    };
    const CASE cases[] = {
        {"native get_hdb", [&] { native.get_hdb(); }, "Model 'names' does not exist"},
        {"native const get_hdb", [&] { const_native.get_hdb(); }, "Model 'names' does not exist"},
        {"native get_routing", [&] { native.get_routing(); }, "Model 'routing' does not exist"},
        {"native get_netlist", [&] { native.get_netlist(); }, "Model 'netlist' does not have type 'netlist'"},
        {"typed netlist", [&] { native.get_typed_model<CDB_ATOM_KDB_MODEL>(); },
         "Model 'netlist' does not have type 'netlist'"},
        {"typed hdb by name", [&] { native.get_typed_model<HDB_MODEL>("netlist"); },
         "Model 'netlist' does not have type '" + HDB_MODEL::s_model_type_string + "'"},
        {"native get_chip_db", [&] { native.get_chip_db(); }, "not implemented yet"},
        {"native const get_chip_db", [&] { const_native.get_chip_db(); }, "not implemented yet"},
        {"native has_chip_db", [&] { native.has_chip_db(); }, "not implemented yet"},
        {"flat get_netlist", [&] { flat.get_netlist(); }, "not implemented for flat block"},
        {"flat const get_netlist", [&] { const_flat.get_netlist(); }, "not implemented for flat block"},
        {"flat has_netlist", [&] { flat.has_netlist(); }, "not implemented for flat block"},
        {"flat get_routing", [&] { flat.get_routing(); }, "not implemented for flat block"},
        {"flat has_routing", [&] { flat.has_routing(); }, "not implemented for flat block"},
        {"flat get_chip_db", [&] { flat.get_chip_db(); },
         "Model '" + CDB_CHIP_KDB_MODEL::s_model_type_string + "' does not exist"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(c.access()), c.condition);
    }
    // A model does exist under the name "netlist", but it is a routing model: has_netlist checks
    // the type as well and answers false where get_netlist raises an error.
    EXPECT_FALSE(native.has_netlist());
}

TEST(KhdState, ServedModelsGiveWhatTheyHold) {
    KHD_NATIVE_STATE native;
    HDB_MODEL* hdb = put_hdb_model(native);
    CDB_ATOM_KDB_MODEL* netlist = put_netlist_model(native);
    CDB_ROUTING_MODEL* routing = put_routing_model(native);
    EXPECT_TRUE(native.has_hdb());
    EXPECT_TRUE(native.has_netlist());
    EXPECT_TRUE(native.has_routing());
    // get_hdb and get_netlist return what the model wraps, while get_routing returns the model
    // itself. Comparing addresses proves that no copy is made.
    EXPECT_EQ(&native.get_hdb(), hdb->get_namespace());
    EXPECT_EQ(&std::as_const(native).get_hdb(), hdb->get_namespace());
    EXPECT_EQ(&native.get_netlist(), netlist->get_atom_netlist());
    EXPECT_EQ(&std::as_const(native).get_netlist(), netlist->get_atom_netlist());
    EXPECT_EQ(&native.get_routing(), routing);
    EXPECT_EQ(&std::as_const(native).get_routing(), routing);

    KHD_FLAT_STATE flat;
    CDB_CHIP_KDB_MODEL* chip = put_chip_model(flat);
    put_hdb_model(flat);
    EXPECT_TRUE(flat.has_chip_db());
    EXPECT_TRUE(flat.has_hdb());
    EXPECT_EQ(&flat.get_chip_db(), chip->get_chip_db());
    EXPECT_EQ(&std::as_const(flat).get_chip_db(), chip->get_chip_db());
}

// has_hdb asks only whether a fitting model is present, so it stays true with a null namespace;
// the getter is what rejects missing content.
TEST(KhdState, ModelsWithoutContentAreInternalErrors) {
    KHD_NATIVE_STATE native;
    native.get_kdb_state()->put_model(new HDB_MODEL(model_path("names"), nullptr));
    put_netlist_model(native)->set_atom_netlist(nullptr);
    EXPECT_TRUE(native.has_hdb());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(native.get_hdb()), "name_space");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(native.get_netlist()), "netlist");

    KHD_FLAT_STATE flat;
    put_chip_model(flat)->release_chip_db();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(flat.get_chip_db()), "chip_db");
}

TEST(KhdState, TypedModelsByExplicitNameAndDefaultNames) {
    EXPECT_EQ(khd_default_model_name<HDB_MODEL>(), "names");
    EXPECT_EQ(khd_default_model_name<CDB_ATOM_KDB_MODEL>(), "netlist");
    EXPECT_EQ(khd_default_model_name<CDB_ROUTING_MODEL>(), CDB_ROUTING_MODEL::s_model_type_string);
    EXPECT_EQ(khd_default_model_name<CDB_CHIP_KDB_MODEL>(), CDB_CHIP_KDB_MODEL::s_model_type_string);

    KHD_NATIVE_STATE native;
    HDB_MODEL* other = put_hdb_model(native, "names_of_other");
    EXPECT_EQ(native.get_typed_model<HDB_MODEL>("names_of_other"), other);
    EXPECT_TRUE(native.has_typed_model<HDB_MODEL>("names_of_other"));
    // Only "names_of_other" is stored, so the call without a name, which looks for "names", finds
    // nothing.
    EXPECT_FALSE(native.has_typed_model<HDB_MODEL>());
    EXPECT_FALSE(native.has_typed_model<CDB_ATOM_KDB_MODEL>("names_of_other"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(native.get_typed_model<HDB_MODEL>()), "Model 'names' does not exist");
}

TEST(KhdState, DestroyingAStateDestroysItsModels) {
    int deleted = 0;
    struct COUNTED_MODEL : KDB_MODEL {
        COUNTED_MODEL(const std::string& name, int* counter)
            : KDB_MODEL(model_path(name), "counted"), m_counter(counter) {}
        ~COUNTED_MODEL() override { ++*m_counter; }
        int* m_counter;
    };
    {
        auto state = std::make_unique<KHD_NATIVE_STATE>();
        state->get_kdb_state()->put_model(new COUNTED_MODEL("a", &deleted));
        state->get_kdb_state()->put_model(new COUNTED_MODEL("b", &deleted));
        // Ownership moves to a base pointer so that the state is destroyed through KHD_STATE,
        // which needs a virtual destructor for the derived part to be cleaned up. The closing
        // brace then runs both model destructors, taking the count from 0 to 2.
        std::unique_ptr<KHD_STATE> as_base(std::move(state));
    }
    EXPECT_EQ(deleted, 2);
}

}  // namespace khd_state_test
