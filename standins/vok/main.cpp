// vok: configures the MTA from the script on its standard input, and reports each step on its
// standard output. A script that it cannot follow ends it with exit code 1 before it changes
// anything; the commands:
//
//     select NAME          the MTA to configure; first
//     create -g            a gateway record, whose unique name and group follow on two lines
//     set KEY VALUE        a setting of the record
//     commit               makes the record; quit ends the script
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct gateway_record {
    std::string mta, name, group;
    std::vector<std::string> settings;
    bool committed = false;
};

int refuse(int line_number, const std::string& why) {
    std::cout << "vok: line " << line_number << ": " << why << '\n';
    return 1;
}

std::string without_cr(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

int main() {
    gateway_record record;
    std::string line;
    int number = 0;
    bool quit = false;
    while (!quit && std::getline(std::cin, line)) {
        ++number;
        std::istringstream words(without_cr(line));
        std::string command;
        words >> command;
        if (command.empty())
            continue;
        if (command == "select") {
            if (!(words >> record.mta))
                return refuse(number, "select needs the name of an MTA");
        } else if (record.mta.empty()) {
            return refuse(number, "no MTA selected");
        } else if (command == "create") {
            std::string option;
            words >> option;
            if (option != "-g")
                return refuse(number, "only a gateway record (-g) can be created");
            if (!std::getline(std::cin, record.name) || !std::getline(std::cin, record.group))
                return refuse(number, "the gateway's name and group are missing");
            number += 2;
            record.name = without_cr(record.name);
            record.group = without_cr(record.group);
            if (record.name.empty() || record.group.empty())
                return refuse(number, "the gateway's name and group must be given");
        } else if (command == "set") {
            std::string key, value;
            if (record.name.empty() || !(words >> key >> value))
                return refuse(number, "set needs a created record, a key and a value");
            record.settings.push_back(key + '=' + value);
        } else if (command == "commit") {
            if (record.name.empty())
                return refuse(number, "nothing to commit");
            record.committed = true;
        } else if (command == "quit") {
            quit = true;
        } else {
            return refuse(number, "unknown command " + command);
        }
    }
    if (!record.committed)
        return refuse(number, "the script ends before commit");
    std::cout << "Gateway " << record.name << " of group " << record.group << " created on MTA "
              << record.mta << " with " << record.settings.size() << " settings.\n";
    return 0;
}
