// Block port lists of the device's configurable blocks (IHC): a block's ports by port class, each with
// its name and direction.
//
// Stand-in model: a block holds its ports in the order added; the port classes are 1, 2 and 3 (the
// classes the callers walk); a port's id is its position among all the block's ports, and
// begin_port_id(class) .. end_port_id(class) run over the ids of that class's ports in the order added
// (the ports of one class are added together; an id range of a class without ports is empty).
#pragma once

#include <string>
#include <utility>
#include <vector>

class IHC_PORT {
  public:
    enum DIRECTION : int { INPUT = 0, OUTPUT = 1, INOUT = 2 };

    IHC_PORT(std::string name, DIRECTION direction) : m_name(std::move(name)), m_direction(direction) {}
    const std::string& get_name() const { return m_name; }
    bool is_input() const { return m_direction == INPUT; }
    bool is_output() const { return m_direction == OUTPUT; }
    bool is_inout() const { return m_direction == INOUT; }

  private:
    std::string m_name;
    DIRECTION m_direction;
};

class IHC_BLOCK {
  public:
    static constexpr int FIRST_PORT_CLASS = 1;
    static constexpr int LAST_PORT_CLASS = 3;

    // Adds a port of the class (1..3; false and nothing added for another class, or for a class whose
    // ports were added before another class's, which would split its id range).
    bool add_port(int port_class, const std::string& name, IHC_PORT::DIRECTION direction) {
        if (port_class < FIRST_PORT_CLASS || port_class > LAST_PORT_CLASS)
            return false;
        if (!m_ports.empty() && m_ports.back().first != port_class &&
            begin_port_id(port_class) != end_port_id(port_class))
            return false;
        m_ports.emplace_back(port_class, IHC_PORT(name, direction));
        return true;
    }
    // The ids of the class's ports: [begin, end).
    int begin_port_id(int port_class) const {
        for (size_t i = 0; i < m_ports.size(); ++i)
            if (m_ports[i].first == port_class)
                return static_cast<int>(i);
        return 0;
    }
    int end_port_id(int port_class) const {
        int begin = begin_port_id(port_class);
        size_t end = static_cast<size_t>(begin);
        while (end < m_ports.size() && m_ports[end].first == port_class)
            ++end;
        return static_cast<int>(end);
    }
    // The port of the id; null for an id the block does not have.
    const IHC_PORT* get_port_from_id(int id) const {
        return id >= 0 && static_cast<size_t>(id) < m_ports.size() ? &m_ports[static_cast<size_t>(id)].second
                                                                   : nullptr;
    }
    size_t get_num_ports() const { return m_ports.size(); }

  private:
    std::vector<std::pair<int, IHC_PORT>> m_ports;
};
