#pragma once
// The installed menu bar of the test double: the menus as given, with check
// marks that setChecked changes on every item of the action.
#include <vector>

#include "platform/Menu.h"

namespace fake {

struct Journal;

class FakeMenuBar : public platform::MenuBar {
public:
    FakeMenuBar(Journal& journal, std::vector<platform::Menu>& menus) : journal_(journal), menus_(menus) {}
    void setChecked(const std::string& action, bool on) override;

private:
    Journal& journal_;
    std::vector<platform::Menu>& menus_;
};

} // namespace fake
