#pragma once
// The controller's configuration parameters that no other command family keeps: every item of
// our "utility.xml" whose commands the simulator does not already run (gains, motion, formats
// keep their handlers). An item's set form stores a value per axis letter or channel, its get
// form answers it, so that what the Configuration tool writes is what it reads back.
//
// The forms are matched against the item's templates as the tool fills them in: lower-case
// letters are placeholders ('x' an axis letter of the item's section, 'i' a channel number,
// 's' and 'v' the value up to the end), a blank stands for any number of blanks, everything else
// is taken as it is. An array item whose set form has no channel ("OP v") writes channel n as
// n commas before the value.
//
// An item that the model's table leaves out, or whose row needs a revision the controller lacks,
// is refused: the controller has no such parameter.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/CommandTable.h"

namespace ctlsim {

class ParameterStore
{
public:
    // One item as the store sees it (from a "cnfg" element).
    struct Item {
        std::string Key;
        int Section = 0;  // 1 reserved .. 5 imaginary
        std::string Get;  // templates, without CR
        std::string Set;
        std::string ArrayQuery;  // "?" items: answered with kQueriedLastChannel
        bool IsArray = false;
        bool Everywhere = false;  // answered on every model (a command the service itself sends)
    };
    // Which items a model's table shows under a revision text.
    using LayoutKeys = std::function<std::set<std::string>(const std::string& revision)>;

    // What "?"-type arrays answer to their query: the last channel, so channels 0..3 exist.
    static constexpr int kQueriedLastChannel = 3;

    ParameterStore(std::vector<Item> items, LayoutKeys layoutKeys);

    // The item (index into Items()) whose get or set form `command` is, -1 when none is.
    int Claim(const std::string& command) const;
    // Answers or stores the claimed command.
    void Run(int item, CommandCall& call);

    // The value of an item for an axis letter or channel ("0" when never written).
    std::string Value(const std::string& key, const std::string& where) const;
    void SetValue(const std::string& key, const std::string& where, const std::string& value);
    // What an item answers before anything was written to it (instead of "0").
    void SetDefault(const std::string& key, const std::string& value) { defaults_[key] = value; }

    const std::vector<Item>& Items() const { return items_; }

    // A command the store delegates its item to before it keeps the value itself: the handler that
    // already ran the item's name ("VS" of the first plane) answers "<letter>=<value>".
    void SetDelegate(int item, CommandHandler handler);

private:
    struct Match {
        bool IsGet = false;
        bool IsQuery = false;
        std::string Letter;
        std::string Channel;
        std::string Value;
    };
    bool MatchItem(const Item& item, const std::string& command, Match& match) const;
    bool Present(const std::string& key, const std::string& revision);
    bool RunDelegate(int item, const Match& match, CommandCall& call);

    std::vector<Item> items_;
    // Every statement the controller runs is offered to the store first: by its first character
    // it is matched only against the items whose forms can begin with it, in item order.
    std::array<std::vector<int>, 256> candidates_;
    std::map<int, CommandHandler> delegates_;
    LayoutKeys layoutKeys_;
    std::string cachedRevision_;
    std::set<std::string> cachedKeys_;
    bool cached_ = false;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> values_;  // "KEY/where" -> the text written
};

}  // namespace ctlsim
