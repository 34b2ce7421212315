/*
 * Plans a table order from foreign keys by treating tables as nodes and each usable key as an edge
 * from parent to child. PlanCopyOrder finds cycles with Graph::Components, takes out the breakable
 * keys inside them, puts back those that do no harm, and then emits the remaining components
 * parents first. Edges carry the index of their key, which leads from the graph back to the
 * ForeignKey. The nodes are positions in the given table list, so that list must not change during
 * the planning.
 */
#include "data/database/CopyOrder.h"

#include <algorithm>
#include <functional>
#include <set>

namespace tolvane::data {
namespace {

struct Edge {
    int from, to;  // parent -> child
    size_t key;    // index into the keys
};

class Graph {
public:
    explicit Graph(int n) : n_(n) {}
    void Add(const Edge& e) { edges_.push_back(e); }
    // PlanCopyOrder adds at most one edge per key, so this takes out one edge even when several
    // keys join the same two tables.
    void Remove(size_t key) {
        edges_.erase(std::remove_if(edges_.begin(), edges_.end(), [&](const Edge& e) { return e.key == key; }),
                     edges_.end());
    }
    const std::vector<Edge>& Edges() const { return edges_; }

    // Walks the edges depth first with its own stack. A node reaches itself without any edge, and
    // the seen marks end the walk when the graph has cycles.
    bool Reaches(int from, int to) const {
        std::vector<bool> seen(static_cast<size_t>(n_));
        std::vector<int> stack{from};
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            if (at == to) return true;
            if (seen[static_cast<size_t>(at)]) continue;
            seen[static_cast<size_t>(at)] = true;
            for (const Edge& e : edges_)
                if (e.from == at) stack.push_back(e.to);
        }
        return false;
    }

    // The strongly connected component of each node (Tarjan's).
    std::vector<int> Components() const {
        // An index of -1 means not visited yet. low holds the smallest index found to be reachable
        // among nodes still on the stack.
        std::vector<int> index(static_cast<size_t>(n_), -1), low(static_cast<size_t>(n_)), comp(static_cast<size_t>(n_), -1);
        std::vector<bool> onStack(static_cast<size_t>(n_));
        std::vector<int> stack;
        int next = 0, components = 0;
        std::function<void(int)> visit = [&](int v) {
            const auto sv = static_cast<size_t>(v);
            index[sv] = low[sv] = next++;
            stack.push_back(v);
            onStack[sv] = true;
            for (const Edge& e : edges_) {
                if (e.from != v) continue;
                const auto sw = static_cast<size_t>(e.to);
                if (index[sw] < 0) {
                    visit(e.to);
                    low[sv] = std::min(low[sv], low[sw]);
                } else if (onStack[sw]) {
                    // A visited node that has left the stack belongs to a finished component, so
                    // it must not lower this one's value.
                    low[sv] = std::min(low[sv], index[sw]);
                }
            }
            // Nothing earlier on the stack can be reached from v, so v and all that was pushed
            // after it form one component.
            if (low[sv] == index[sv]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[static_cast<size_t>(w)] = false;
                    comp[static_cast<size_t>(w)] = components;
                } while (w != v);
                ++components;
            }
        };
        for (int v = 0; v < n_; ++v)
            if (index[static_cast<size_t>(v)] < 0) visit(v);
        return comp;
    }

private:
    int n_;
    std::vector<Edge> edges_;
};

}  // namespace

CopyOrder PlanCopyOrder(const std::vector<std::string>& tables, const std::vector<ForeignKey>& keys,
                        const std::function<bool(const std::string&)>& hasRowKey) {
    const int n = static_cast<int>(tables.size());
    auto indexOf = [&](const std::string& name) {
        const auto it = std::find(tables.begin(), tables.end(), name);
        return it == tables.end() ? -1 : static_cast<int>(it - tables.begin());
    };
    Graph graph(n);
    for (size_t k = 0; k < keys.size(); ++k) {
        // An edge from a table to itself would add nothing to the order between tables.
        if (keys[k].SelfReference()) continue;
        const int parent = indexOf(keys[k].referencedTable), child = indexOf(keys[k].table);
        if (parent >= 0 && child >= 0) graph.Add({parent, child, k});
    }

    // Break every breakable key inside a cycle, then put back each break that
    // isn't needed: one whose parent the child can't reach, or one inside a
    // cycle that stays anyway.
    const std::vector<int> before = graph.Components();
    std::vector<Edge> broken;
    // The loop runs over a copy of the edges, because Remove changes the graph's own vector on the
    // way.
    for (const Edge& e : std::vector<Edge>(graph.Edges()))
        if (before[static_cast<size_t>(e.from)] == before[static_cast<size_t>(e.to)] &&
            !keys[e.key].nullableFields.empty() && hasRowKey(keys[e.key].table)) {
            broken.push_back(e);
            graph.Remove(e.key);
        }
    std::set<size_t> breaks;
    // With A and B referring to each other through nullable keys, both edges are out at first. The
    // first goes back because its child can't reach its parent yet; the second would then close
    // the cycle, so it stays broken. The graph is looked at afresh for each edge, since every edge
    // put back can change the answer for the next.
    for (const Edge& e : broken) {
        const std::vector<int> now = graph.Components();
        const bool sameCycle = now[static_cast<size_t>(e.from)] == now[static_cast<size_t>(e.to)] && e.from != e.to;
        if (sameCycle || !graph.Reaches(e.to, e.from))
            graph.Add(e);
        else
            breaks.insert(e.key);
    }

    // Components in an order that puts parents first; among those free to
    // go, the one holding the earliest table given.
    const std::vector<int> comp = graph.Components();
    // With no tables max_element would return the end iterator, which must not be read.
    const int components = n ? *std::max_element(comp.begin(), comp.end()) + 1 : 0;
    std::vector<int> waitingFor(static_cast<size_t>(components));
    std::set<std::pair<int, int>> links;  // parent component -> child component, once
    for (const Edge& e : graph.Edges()) {
        const int a = comp[static_cast<size_t>(e.from)], b = comp[static_cast<size_t>(e.to)];
        // Two keys between the same pair of components count once, to match the single decrement
        // when the parent component is done. Counting both would leave the child waiting for good.
        if (a != b && links.insert({a, b}).second) ++waitingFor[static_cast<size_t>(b)];
    }
    std::vector<bool> done(static_cast<size_t>(components));
    CopyOrder order;
    for (int round = 0; round < components; ++round) {
        int pick = -1;
        // Links between components form no cycle, so while one is left, at least one waits for
        // nothing and pick is set before it is used as an index.
        for (int t = 0; t < n && pick < 0; ++t) {
            const int c = comp[static_cast<size_t>(t)];
            if (!done[static_cast<size_t>(c)] && waitingFor[static_cast<size_t>(c)] == 0) pick = c;
        }
        done[static_cast<size_t>(pick)] = true;
        std::vector<std::string> members;
        for (int t = 0; t < n; ++t)
            if (comp[static_cast<size_t>(t)] == pick) members.push_back(tables[static_cast<size_t>(t)]);
        order.tables.insert(order.tables.end(), members.begin(), members.end());
        // More than one member means a cycle survived the breaking. Its tables stand in the order
        // given, not in an order that follows their keys.
        if (members.size() > 1) order.unbroken.push_back(members);
        for (const auto& [a, b] : links)
            if (a == pick) --waitingFor[static_cast<size_t>(b)];
    }
    // The set holds key indexes in ascending order, so the breaks come out in the order of the
    // keys passed in.
    for (size_t k : breaks) order.breaks.push_back(keys[k]);
    return order;
}

std::string DescribeCycle(const std::vector<std::string>& tables) {
    std::string text;
    // Each table is followed by an arrow and the first is repeated at the end; an empty list gives
    // an empty text.
    for (const std::string& t : tables) text += t + " -> ";
    return tables.empty() ? text : text + tables.front();
}

}  // namespace tolvane::data
