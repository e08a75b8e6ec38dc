#pragma once
// The fixed Arachne code lists that the staging tables refer to by code.

#include <QString>

#include <vector>

namespace vantrel {

struct CodeList {
    QString keyField;
    QString nameField;
    int nameWidth;
    struct Entry {
        int code;
        QString name;
    };
    std::vector<Entry> entries;
};

namespace codeLists {
extern const CodeList status;      // AStatus
extern const CodeList projectType; // AProjectType (there is no code 8)
extern const CodeList entityType;  // AEType (codes from 0)
extern const CodeList expenseType; // AExpenseT
} // namespace codeLists

} // namespace vantrel
