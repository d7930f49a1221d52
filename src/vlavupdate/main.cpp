// vlavupdate: brings the signatures of the scan engines up to date (see QORUpdate.h).
#include "vlavupdate/QORUpdate.h"

#include <Poco/AutoPtr.h>
#include <Poco/Util/OptionException.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    Poco::AutoPtr<QORUpdate> tool = new QORUpdate;
    try {
        tool->init(argc, argv);
    } catch (const Poco::Util::OptionException& e) {
        // A mistyped option may carry a password: only the option's name is shown.
        const std::string text = e.message();
        tool->logger().error(e.name() + std::string(": ") + text.substr(0, text.find_first_of("=:")));
        return Poco::Util::Application::EXIT_CONFIG;
    } catch (const Poco::Exception& e) {
        tool->logger().log(e);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return tool->run();
}
