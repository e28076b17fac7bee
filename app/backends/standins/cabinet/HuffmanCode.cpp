/*
 * Builds length-limited Huffman code lengths by running a plain Huffman construction and, while
 * any depth exceeds the limit, flattening the frequencies and building again. It then turns the
 * lengths into canonical codes.
 */
#include "HuffmanCode.h"

#include <algorithm>
#include <queue>

namespace plrcab {

namespace {

// Plain Huffman construction; returns the depth of every symbol with a frequency.
std::vector<uint8_t> BuildDepths(const std::vector<uint32_t>& freq) {
    // Leaves and merged nodes share one vector, and children are indices into it.
    struct Node {
        uint64_t weight;
        int left, right;  // -1 for leaves
        int symbol;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    // A min-heap on (weight, node index). Equal weights pop the lower index first, so the same
    // input always gives the same tree.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < freq.size(); ++s) {
        if (!freq[s]) continue;
        nodes.push_back({freq[s], -1, -1, int(s)});
        queue.push({freq[s], int(nodes.size() - 1)});
    }
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second, -1});
        queue.push({a.first + b.first, int(nodes.size() - 1)});
    }
    std::vector<uint8_t> depth(freq.size(), 0);
    if (nodes.empty()) return depth;
    // Walks the tree depth-first from the root, which is the last node merged, carrying each
    // node's depth.
    std::vector<std::pair<int, int>> stack{{int(nodes.size() - 1), 0}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        if (nodes[n].left < 0) {
            depth[nodes[n].symbol] = uint8_t(std::min(d, 255));
        } else {
            stack.push_back({nodes[n].left, d + 1});
            stack.push_back({nodes[n].right, d + 1});
        }
    }
    return depth;
}

}  // namespace

std::vector<uint8_t> HuffmanLengths(std::vector<uint32_t> frequencies, int maxBits) {
    int used = 0;
    for (uint32_t f : frequencies) used += f ? 1 : 0;
    // Gives frequency 1 to the first unused symbols until two are in use. For example, {0,5,0}
    // becomes {1,5,0}, and both used symbols get length 1.
    for (size_t s = 0; used < 2 && s < frequencies.size(); ++s) {
        if (!frequencies[s]) {
            frequencies[s] = 1;
            ++used;
        }
    }
    for (;;) {
        std::vector<uint8_t> depth = BuildDepths(frequencies);
        if (*std::max_element(depth.begin(), depth.end()) <= maxBits) return depth;
        // Too deep: flatten the frequencies and try again.
        for (uint32_t& f : frequencies)
            if (f) f = (f >> 1) | 1;
    }
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    // Example: lengths {2,1,3,3} give symbol 1 code 0, symbol 0 code 2 (binary 10), and symbols 2
    // and 3 codes 6 and 7. Symbols with length 0 keep code 0.
    for (int bits = 1; bits <= 32; ++bits) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == bits) codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

}  // namespace plrcab
