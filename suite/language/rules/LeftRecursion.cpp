#include "language/rules/LeftRecursion.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <algorithm>

namespace {

// The defines an arithmetic element looks up for an operand at its first token.
const char* const kOperandDefines[] = {"variable", "function", "operand"};

// Which defines each define may enter at the position where it starts.
class StartGraph
{
public:
    explicit StartGraph(const QList<SyntaxDefine>& defines)
        : defines_(defines), next_(defines.size())
    {
        for (int position = defines.size() - 1; position >= 0; --position) {
            byKey_.insert(defines.at(position).key,
                          position);  // the first define of a key is the one used
        }
        FindEmptyMatches();
        for (int position = 0; position < defines.size(); ++position) {
            AddStartEdges(position);
        }
    }

    int Size() const { return next_.size(); }
    const QVector<int>& Next(int position) const { return next_.at(position); }

private:
    int Target(const QString& key) const { return byKey_.value(key, -1); }

    // Whether an element can pass without taking a token.
    bool MayTakeNothing(const SyntaxLogic& element) const
    {
        if (element.optional) {
            return true;
        }
        const int target = element.kind == LogicKind::Set ? Target(element.key) : -1;
        return target >= 0 && takesNothing_.at(target);
    }

    // A pattern passes on nothing when every element may; a set always moves one token on.
    void FindEmptyMatches()
    {
        takesNothing_ = QVector<bool>(defines_.size(), false);
        for (bool changed = true; changed;) {
            changed = false;
            for (int position = 0; position < defines_.size(); ++position) {
                const SyntaxDefine& define = defines_.at(position);
                if (takesNothing_.at(position) || define.type != DefineType::Pattern) {
                    continue;
                }
                const bool allMay = std::all_of(
                    define.logic.begin(), define.logic.end(),
                    [this](const SyntaxLogic& element) { return MayTakeNothing(element); });
                if (allMay) {
                    takesNothing_[position] = true;
                    changed = true;
                }
            }
        }
    }

    void AddElementEdges(int from, const SyntaxLogic& element)
    {
        if (element.kind == LogicKind::Set) {
            AddEdge(from, Target(element.key));
        } else if (element.kind == LogicKind::Arithmetic) {
            for (const char* key : kOperandDefines) {
                AddEdge(from, Target(QLatin1String(key)));
            }
        }
    }

    void AddEdge(int from, int to)
    {
        if (to >= 0 && !next_.at(from).contains(to)) {
            next_[from].append(to);
        }
    }

    // A pattern's elements are tried from the same place until one must take a token; each
    // alternative of a set is tried from the place where the set starts.
    void AddStartEdges(int position)
    {
        const SyntaxDefine& define = defines_.at(position);
        for (const SyntaxLogic& element : define.logic) {
            AddElementEdges(position, element);
            if (define.type == DefineType::Pattern && !MayTakeNothing(element)) {
                break;
            }
        }
    }

    const QList<SyntaxDefine>& defines_;
    QHash<QString, int> byKey_;
    QVector<bool> takesNothing_;
    QVector<QVector<int>> next_;
};

// The defines in the order in which a depth-first walk finishes them (no recursion: a rule
// file may hold many defines).
QVector<int> FinishOrder(const StartGraph& graph)
{
    QVector<int> order;
    QVector<bool> seen(graph.Size(), false);
    for (int root = 0; root < graph.Size(); ++root) {
        if (seen.at(root)) {
            continue;
        }
        QVector<QPair<int, int>> stack = {{root, 0}};  // define, next edge to follow
        seen[root] = true;
        while (!stack.isEmpty()) {
            QPair<int, int>& top = stack.last();
            const QVector<int>& next = graph.Next(top.first);
            if (top.second < next.size()) {
                const int target = next.at(top.second++);
                if (!seen.at(target)) {
                    seen[target] = true;
                    stack.append({target, 0});
                }
                continue;
            }
            order.append(top.first);
            stack.removeLast();
        }
    }
    return order;
}

// Strongly connected groups (Kosaraju): walk the reversed graph in reverse finish order.
QVector<int> GroupOf(const StartGraph& graph)
{
    QVector<QVector<int>> previous(graph.Size());
    for (int from = 0; from < graph.Size(); ++from) {
        for (int to : graph.Next(from)) {
            previous[to].append(from);
        }
    }
    QVector<int> group(graph.Size(), -1);
    const QVector<int> order = FinishOrder(graph);
    int groups = 0;
    for (auto root = order.crbegin(); root != order.crend(); ++root) {
        if (group.at(*root) >= 0) {
            continue;
        }
        QVector<int> stack = {*root};
        group[*root] = groups;
        while (!stack.isEmpty()) {
            const int current = stack.takeLast();
            for (int from : previous.at(current)) {
                if (group.at(from) < 0) {
                    group[from] = groups;
                    stack.append(from);
                }
            }
        }
        ++groups;
    }
    return group;
}

}  // namespace

QList<QList<int>> FindLeftRecursiveDefines(const QList<SyntaxDefine>& defines)
{
    const StartGraph graph(defines);
    const QVector<int> group = GroupOf(graph);
    QVector<int> members(graph.Size(), 0);
    for (int position = 0; position < graph.Size(); ++position) {
        ++members[group.at(position)];
    }
    QHash<int, int> listOfGroup;
    QList<QList<int>> found;
    for (int position = 0; position < graph.Size(); ++position) {
        const int own = group.at(position);
        const bool cyclic = members.at(own) > 1 || graph.Next(position).contains(position);
        if (!cyclic) {
            continue;
        }
        if (!listOfGroup.contains(own)) {
            listOfGroup.insert(own, found.size());
            found.append(QList<int>());
        }
        found[listOfGroup.value(own)].append(position);
    }
    return found;
}
