/*
 * Defines the four constant code lists declared in the header. Each one gives the name of its key
 * field, the name of its name field, the width of the name field, and its code-to-name entries in
 * ascending code order. They are QStrings and vectors, so they are built during dynamic
 * initialisation. Code that runs during the static initialisation of another file must not read
 * them.
 */
#include "CodeLists.h"

namespace vantrel::codeLists {

// Codes run 1 to 3. The entries are listed in code order, but the position of an entry is its code
// minus one, not its code.
const CodeList status{u"ID"_qs, u"Status"_qs, 20, {{1, u"Open"_qs}, {2, u"Closed"_qs}, {3, u"Cancelled"_qs}}};

// Code 8 is absent, so a code cannot be used as a position: code 9 sits at position 7. Look
// entries up by their code field.
const CodeList projectType{u"ID"_qs,
                           u"Name"_qs,
                           200,
                           {{1, u"ESF project (Education and training)"_qs},
                            {2, u"SME project"_qs},
                            {3, u"Road construction project"_qs},
                            {4, u"Railroad construction project"_qs},
                            {5, u"Solid waste treatment project"_qs},
                            {6, u"Water waste or water supply project"_qs},
                            {7, u"Energy efficiency (housing) / Urban development project"_qs},
                            {9, u"Other"_qs}}};

// Codes run without gaps from 0 to 15, so here, and only in this list, an entry's position equals
// its code.
const CodeList entityType{u"ID"_qs,
                          u"Name"_qs,
                          100,
                          {{0, u"Unknown"_qs},
                           {1, u"Insurance companies"_qs},
                           {2, u"Banks"_qs},
                           {3, u"Industrial companies"_qs},
                           {4, u"Unnamed private shareholders, aggregated"_qs},
                           {5, u"Mutual & pension funds / nominees / trusts / trustees"_qs},
                           {6, u"Financial companies"_qs},
                           {7, u"Self-owned"_qs},
                           {8, u"One or more named individuals or families"_qs},
                           {9, u"Foundations / research institutes"_qs},
                           {10, u"Other unnamed shareholders, aggregated"_qs},
                           {11, u"Employees / managers / directors"_qs},
                           {12, u"Public authorities / states / governments"_qs},
                           {13, u"Public (publicly listed companies)"_qs},
                           {14, u"Private Equity"_qs},
                           {15, u"Branches"_qs}}};

// The key and name field names are lower-case here ("id", "name"), unlike in the other lists.
// Readers must use keyField and nameField rather than assuming the names.
const CodeList expenseType{u"id"_qs,
                           u"name"_qs,
                           100,
                           {{1, u"Administrative costs"_qs},
                            {2, u"Exceptional costs"_qs},
                            {3, u"Fixed Asset costs"_qs},
                            {4, u"Personnel costs"_qs},
                            {5, u"Representation and travel costs"_qs},
                            {6, u"Research costs"_qs},
                            {7, u"Seminars & Publishing costs"_qs},
                            {8, u"Supplies Costs"_qs},
                            {9, u"Other"_qs}}};

} // namespace vantrel::codeLists
