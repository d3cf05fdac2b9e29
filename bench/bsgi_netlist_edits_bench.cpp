// The bridge's edits of the generator's netlist at 100,000 and 200,000 pins or nodes, each against a plain
// pass over the same objects in the same run (best of three, each on a fresh netlist):
// - pins renamed to their ICD names (buses of eight bits sharing a name, each bit an input on its own
//   net), against a pass that reads each pin's ICD name, lowers it and stores the old name;
// - the simplifier removing generated pins (every other pin, each on a net with a node's port), against
//   a pass that reads each pin's mark and each node's type;
// - the simplifier bypassing I/O buffers (one per net pair), against a pass that finds each buffer's two
//   ports and reads their nets.
// Each edit's netlist is checked against the digest of its pins, nodes and nets recorded at full size.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_netlist_simplifier_sys.h"
#include "cmp_bsg.h"

namespace {

enum class EDIT { RENAME, REMOVE_GENERATED, BYPASS };

void build(BSG_NETLIST& netlist, EDIT edit, int n) {
    for (int i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        if (edit == EDIT::BYPASS) {
            BSG_NODE* buffer = netlist.create_node_if_needed("buf" + id).node;
            buffer->set_node_type("io_ibuf");
            for (const char* name : {"i", "o"}) {
                auto* port = new BSG_PORT(buffer, name,
                                          *name == 'i' ? BSG_END_POINT::INPUT : BSG_END_POINT::OUTPUT, {0});
                buffer->add_port(port);
                port->connect_net(std::string(name) + id);
            }
            continue;
        }
        auto* pin = new BSG_PIN(&netlist, "bus" + std::to_string(i / 8), BSG_END_POINT::INPUT, {i % 8});
        netlist.add_pin(pin);
        pin->connect_net("n" + id);
        if (edit == EDIT::RENAME) {
            pin->get_properties().set_string("icd_name", "PAD_" + id);
        } else {
            BSG_NODE* node = netlist.create_node_if_needed("lc" + id).node;
            node->set_node_type("lcell");
            auto* port = new BSG_PORT(node, "q", BSG_END_POINT::OUTPUT, {0});
            node->add_port(port);
            port->connect_net("n" + id);
            if (i % 2 == 1)
                pin->get_properties().set_string("is_korvane_generated_pin", "");
        }
    }
}

size_t plain_pass(BSG_NETLIST& netlist, EDIT edit) {
    size_t sum = 0;
    if (edit == EDIT::BYPASS) {
        for (BSG_NODE* node : netlist.get_nodes()) {
            const BSG_PORT* in = node->lookup_port("i", {0});
            const BSG_PORT* out = node->lookup_port("o", {0});
            sum += node->get_node_type().size() + in->get_net()->get_name().size() +
                   out->get_net()->get_name().size();
        }
        return sum;
    }
    for (BSG_PIN* pin : netlist.get_pins()) {
        BSG_PROPERTY_SET& properties = pin->get_properties();
        if (edit == EDIT::RENAME) {
            std::string name = properties.get_string("icd_name");
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            properties.set_string("rtl_name", pin->get_name());
            sum += name.size();
        } else {
            sum += properties.has_string_key("is_korvane_generated_pin") ? 1 : 0;
        }
    }
    if (edit == EDIT::REMOVE_GENERATED)
        for (const BSG_NODE* node : netlist.get_nodes())
            sum += node->get_node_type().size();
    return sum;
}

// The netlist's pins and nodes in order, with their report texts, each pin's nets with their end points
// in joining order, and the nets the build named.
uint64_t digest_of(const BSG_NETLIST& netlist, int n) {
    BENCH_DIGEST digest;
    digest.add(std::to_string(netlist.get_num_nets()));
    for (int i = 0; i < n; ++i)
        for (const char* prefix : {"n", "i", "o"}) {
            const BSG_NET* net = netlist.lookup_net(prefix + std::to_string(i));
            digest.add(net == nullptr ? "-" : std::to_string(net->get_end_points().size()));
        }
    for (const BSG_PIN* pin : netlist.get_pins()) {
        digest.add(pin->report_str());
        for (const BSG_NET* net : {pin->get_net(), pin->get_bidir_net()})
            if (net != nullptr)
                for (const BSG_END_POINT* end_point : net->get_end_points())
                    digest.add(end_point->debug_str());
    }
    for (const BSG_NODE* node : netlist.get_nodes())
        digest.add(node->report_str());
    return digest.value();
}

// Best of three, each on a fresh netlist built untimed; the digest of the first run's netlist when asked.
double best_of_three(EDIT edit, int n, const std::function<void(BSG_NETLIST&)>& run,
                     uint64_t* digest = nullptr) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        BSG_NETLIST netlist;
        build(netlist, edit, n);
        const auto start = std::chrono::steady_clock::now();
        run(netlist);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (digest != nullptr && i == 0)
            *digest = digest_of(netlist, n);
    }
    return best;
}

}  // namespace

// An optional argument divides the sizes (a quick run).
int main(int argc, char** argv) {
    const int divisor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int sizes[2] = {100000 / divisor, 200000 / divisor};
    struct ROW {
        const char* what;
        EDIT edit;
        std::function<void(BSG_NETLIST&)> run;
        uint64_t recorded[2];  // the digests at the full sizes
    };
    const ROW rows[] = {
        {"pins renamed",
         EDIT::RENAME,
         [](BSG_NETLIST& n) { bsgi_rename_pins_to_icd_names(&n); },
         {0x34186650372b9f75ull, 0x76b67ca30a2f7d64ull}},
        {"generated pins removed",
         EDIT::REMOVE_GENERATED,
         [](BSG_NETLIST& n) { bsgi_optimize_bsg_netlist(&n); },
         {0xe67133b1b91b170dull, 0xc487f478d6c93399ull}},
        {"I/O buffers bypassed",
         EDIT::BYPASS,
         [](BSG_NETLIST& n) { bsgi_optimize_bsg_netlist(&n); },
         {0xbc619025ea45fe21ull, 0x2f2caa13aa33cb70ull}},
    };
    size_t sink = 0;
    bool same = true;
    for (const ROW& row : rows) {
        double edit_seconds[2], plain_seconds[2];
        for (int s = 0; s < 2; ++s) {
            uint64_t digest = 0;
            edit_seconds[s] = best_of_three(row.edit, sizes[s], row.run, &digest);
            same = bench_digest_matches((std::to_string(sizes[s]) + " " + row.what).c_str(), digest,
                                        divisor == 1 ? row.recorded[s] : 0) &&
                   same;
            plain_seconds[s] =
                best_of_three(row.edit, sizes[s], [&](BSG_NETLIST& n) { sink += plain_pass(n, row.edit); });
            const double ratio = edit_seconds[s] / plain_seconds[s];
            const bool goal =
                row.edit != EDIT::RENAME ||
                bench_goal_at_most((std::to_string(sizes[s]) + " " + row.what + ": edit / plain").c_str(),
                                   ratio, 3);
            std::printf("%7d %s: %.4f s, plain pass %.4f s (edit / plain %.2f%s), digest %016llx\n", sizes[s],
                        row.what, edit_seconds[s], plain_seconds[s], ratio,
                        row.edit == EDIT::RENAME ? (goal ? ", goal <= 3, met" : ", goal <= 3, NOT met") : "",
                        static_cast<unsigned long long>(digest));
        }
        std::printf("time ratio %d/%d %s: %.2f (plain pass %.2f)\n", sizes[1], sizes[0], row.what,
                    edit_seconds[1] / edit_seconds[0], plain_seconds[1] / plain_seconds[0]);
    }
    if (sink == 0) {
        std::printf("the plain passes found nothing to edit\n");
        return 1;
    }
    return same ? 0 : 1;
}
