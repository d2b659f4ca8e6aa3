// The document rules written out for people and tools, from the same tables
// the checker walks (storage/xml_rules.h, the handlers' headers, the
// loader's rows): the reference page (docs/reference.md), an XML Schema 1.0
// for editors (docs/demo.xsd) and a libFuzzer dictionary of the names and
// words the handlers read. `tavtool check --rules md|xsd|dict` prints them.
#pragma once
#include <string>

std::string rules_reference_markdown();
std::string rules_schema_xsd();
std::string rules_fuzz_dictionary();
