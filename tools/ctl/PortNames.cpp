#include "tools/ctl/PortNames.h"

#include "tools/ctl/JsonText.h"
#include "tools/ctl/Language.h"

namespace kabinvox::ctl {

std::string PortsText(const std::vector<serial::SystemPort>& ports, bool json) {
    if (json) {
        std::string list;
        for (const serial::SystemPort& port : ports) {
            JsonObject item;
            item.Add("name", JsonQuoted(port.name));
            item.Add("device", JsonQuoted(port.device));
            item.Add("description", JsonQuoted(port.description));
            item.Add("stable_name", !port.stableName.empty(), JsonQuoted(port.stableName));
            list += (list.empty() ? "" : ",") + std::move(item).Close();
        }
        return "{\"command\":\"ports\",\"ports\":[" + list + "]}\n";
    }
    if (ports.empty())
        return std::string(Say({"no serial port found\n", "последовательные порты не найдены\n"}));
    // The name the port is opened by first, as the panel's list shows it; the device behind a
    // stable name after its description.
    std::vector<std::pair<std::string, std::string>> items;
    for (const serial::SystemPort& port : ports) {
        std::string about = port.description;
        if (port.device != port.name)
            about += (about.empty() ? "" : " ") + std::string("(") + port.device + ")";
        items.emplace_back(port.name, about);
    }
    return Aligned(items);
}

}  // namespace kabinvox::ctl
