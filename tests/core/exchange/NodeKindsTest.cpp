// The 28 node kinds of the format: their tables match the format's definition, and every accessor of every
// kind writes its own element with its value's text form and reads the value back from a saved file.

#include "ExchangeTestUtil.h"
#include "exchange/ECDataExchangev20.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantrel::exchange;
using namespace vantrel::exchange::test;

namespace {

// The format, kind by kind: a child is "Accessor" (text), with ":i" integer, ":b" boolean, ":r" real, or
// "=Kind" for a complex child; "@Element" follows an accessor whose element has another name. A collection
// is "[ItemTag]=ItemKind".
const std::map<std::string, std::string> kFormat = {
    {"TXMLECDataExchangeXmlFormat",
     "Source Date Author OperationalProgramId ManagingAuthorityId MemberState Currency "
     "Projects=TXMLECDataExchangeXmlFormat_Projects Contracts=TXMLECDataExchangeXmlFormat_Contracts "
     "SubContracts=TXMLECDataExchangeXmlFormat_SubContracts Entities=TXMLECDataExchangeXmlFormat_Entities "
     "RelatedPeople=TXMLECDataExchangeXmlFormat_RelatedPeople Expenses=TXMLECDataExchangeXmlFormat_Expenses"},
    {"TXMLECDataExchangeXmlFormat_Projects", "[Project]=TXMLProject"},
    {"TXMLECDataExchangeXmlFormat_Contracts", "[Contract]=TXMLContract"},
    {"TXMLECDataExchangeXmlFormat_SubContracts", "[SubContract]=TXMLSubcontract"},
    {"TXMLECDataExchangeXmlFormat_Entities", "[Entity]=TXMLEntity"},
    {"TXMLECDataExchangeXmlFormat_RelatedPeople", "[Person]=TXMLPerson"},
    {"TXMLECDataExchangeXmlFormat_Expenses", "[Expense]=TXMLExpense"},
    {"TXMLProject",
     "Id Status:i Name Beneficiary=TXMLProject_Beneficiary StartDate EndDate ECFinancialAssistance "
     "OtherContributions Income TotalCost ThematicObjective:i Partners=TXMLProject_Partners Block=TXMLBlock"},
    {"TXMLProject_Beneficiary", "EntityId ApplicationPersonnel:i ApplicationTurnover"},
    {"TXMLProject_Partners", "[Partner]=TXMLProject_Partners_Partner"},
    {"TXMLProject_Partners_Partner", "Id"},
    {"TXMLBlock",
     "Dg ProjectType:i PeopleToTrain:i TrainingHours:i TrainedPeople:i ProvidedTrainingHours:i "
     "AdditionalPersonnelAsAgreed:i AdditionalTurnoverAsAgreed AdditionalPersonnelAfterProject:i "
     "AdditionalTurnoverAfterProject RoadType:i ConstructionType:i Length:i LandCost RailType:i "
     "SolidWasteType:i "
     "AdditionalWasteTreatmentCapacity:r ActualAdditionalWasteTreatmentCapacity:r "
     "WasteWaterTreatmentCompCost "
     "SewageNetworkCompCost WaterSupplyPlantCompCost WaterSupplyNetworkCompCost "
     "PopEqToBeServedByWasteWaterTreatment:i PopToBeServedByWaterSupplyNetwork:i "
     "LengthOfTheSewageNetworkToBeRenovatedConstructed:i "
     "LengthOfTheWaterSupplyNetworkToBeRenovatedConstructed:i "
     "PopEqServedByWasteWaterTreatment:i EnergyDecrease:i UrbanDevelopment:i LandCostUrban"},
    {"TXMLContract",
     "Id ProjectId ContractorId ContractType:i Modified:b SignatureDate InitialEndDate FinalEndDate Name "
     "Description Amount Addenda=TXMLContract_Addenda ServiceProviders=TXMLContract_ServiceProviders "
     "KeyExperts=TXMLContract_KeyExperts ConsortiumMembers=TXMLContract_ConsortiumMembers "
     "Procurement=TXMLContract_Procurement"},
    {"TXMLContract_Addenda", "Amount Count:i"},
    {"TXMLContract_ServiceProviders", "[Provider]=TXMLContract_ServiceProviders_Provider"},
    {"TXMLContract_ServiceProviders_Provider", "Id"},
    {"TXMLContract_KeyExperts", "[Expert]=TXMLContract_KeyExperts_Expert"},
    {"TXMLContract_KeyExperts_Expert", "FirstName LastName BirthDate"},
    {"TXMLContract_ConsortiumMembers", "[ConsortiumMember]=TXMLContract_ConsortiumMembers_ConsortiumMember"},
    {"TXMLContract_ConsortiumMembers_ConsortiumMember", "Id"},
    {"TXMLContract_Procurement",
     "ProcurementType:i ValidTenders:i ExcludedTenders:i TotalTenders:i PublicationDate"},
    {"TXMLSubcontract", "Id Amount ContractId SubContractorId"},
    {"TXMLEntity", "Id Name VAT Type_@Type:i CorrProcurementProcedure:b Turnover Address=TXMLAddress"},
    {"TXMLAddress", "Street ExtraInfo Number ZipCode City Country"},
    {"TXMLPerson", "FirstName LastName BirthDate Roles=TXMLPerson_Roles"},
    {"TXMLPerson_Roles", "[Role]=TXMLPerson_Roles_Role"},
    {"TXMLPerson_Roles_Role", "ProjectId Function_@Function"},
    {"TXMLExpense", "Id ProjectId ContractorId Type_@Type:i InvoiceDate PaymentDate Amount Description"},
};

// Builds a description of a NodeKind in the same notation as kFormat. For example, the Entity
// child with accessor Type_, element Type and an Integer value comes out as "Type_@Type:i", and
// Address comes out as "Address=TXMLAddress".
std::string describe(const NodeKind& kind) {
    // A non-null itemTag marks a collection kind. Its description is only the item tag and item
    // kind, so a collection's children are not listed.
    if (kind.itemTag) return std::string("[") + kind.itemTag + "]=" + kind.itemKind().name;
    std::string text;
    for (const ChildDecl& child : kind.children) {
        if (!text.empty()) text += ' ';
        text += child.accessor;
        // Both sides are C strings, so the comparison goes through string_view to compare the
        // characters rather than the pointers.
        if (std::string_view(child.element) != child.accessor) text += std::string("@") + child.element;
        // The complex-child test comes first in the else-if chain, so a complex child never gets a
        // value suffix. A Text child matches no branch and so gets no suffix at all.
        if (child.nodeKind)
            text += std::string("=") + child.nodeKind().name;
        else if (child.valueKind == ValueKind::Integer)
            text += ":i";
        else if (child.valueKind == ValueKind::Boolean)
            text += ":b";
        else if (child.valueKind == ValueKind::Real)
            text += ":r";
    }
    return text;
}

// Keying the descriptions by kind name lets a single map comparison check both the set of names
// and each kind's children. Two kinds with the same name would fold into one entry, and the size
// check below would then catch it.
TEST(ExchangeNodeKinds, TablesMatchTheFormat) {
    const auto kinds = AllNodeKinds();
    // 28 is the number of entries in kFormat.
    EXPECT_EQ(kinds.size(), 28u);
    std::map<std::string, std::string> declared;
    for (const NodeKind* kind : kinds)
        declared[kind->name] = describe(*kind);
    EXPECT_EQ(declared, kFormat);
}

// A distinct value per accessor, so that an accessor reaching another's element shows.
Value sample(ValueKind kind, int n) {
    // Text samples carry "<&>" so that writing must escape them. For integers, n*7-100 gives
    // negatives for small n (n=0 gives -100) and positives later (n=20 gives 40). Booleans
    // alternate with n. Reals end in .25, which is exact in binary.
    switch (kind) {
    case ValueKind::Text:
        return QStringLiteral("t%1 <&>").arg(n);
    case ValueKind::Integer:
        return n * 7 - 100;
    case ValueKind::Boolean:
        return n % 2 == 0;
    case ValueKind::Real:
        return n + 0.25;
    }
    return {};
}

// Gives the text each sample must produce in its element. A real such as 3.25 prints with two
// decimals as "3.25", which matches its shortest form because every sample ends in .25.
QString textForm(const Value& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* integer = std::get_if<int>(&value)) return QString::number(*integer);
    if (const auto* boolean = std::get_if<bool>(&value))
        return *boolean ? QStringLiteral("true") : QStringLiteral("false");
    // All other alternatives have been tried by this point, so std::get reads the double.
    return QString::number(std::get<double>(value), 'f', 2);
}

// Fills every child of `node` (one item per collection, placed with Insert) through the generated
// accessors, checking each element written; `n` numbers the values.
void writeAll(const NodeKind& kind, const TXMLNode& node, int& n) {
    // The trace stacks kind names, so a failure shows the path of kinds that led to it.
    SCOPED_TRACE(kind.name);
    if (kind.itemTag) {
        // The collection is empty, so inserting at 0 places its only item. The item's element name
        // must equal the kind's item tag.
        const TXMLNode item = kind.insert(node, 0);
        EXPECT_STREQ(item.DOMNode().name(), kind.itemTag);
        // `n` is passed by reference through the recursion, so numbering continues across every
        // nested kind in traversal order.
        writeAll(kind.itemKind(), item, n);
        return;
    }
    for (const ChildDecl& child : kind.children) {
        if (child.nodeKind) {
            // child.node finds or creates the complex child. The checks confirm it hangs directly
            // under `node` under its own element name.
            const TXMLNode complex = child.node(node);
            EXPECT_EQ(complex.DOMNode().parent(), node.DOMNode());
            EXPECT_STREQ(complex.DOMNode().name(), child.element);
            writeAll(child.nodeKind(), complex, n);
            continue;
        }
        // The post-increment gives every scalar accessor its own value number.
        const Value value = sample(child.valueKind, n++);
        child.set(node, value);
        // The element is read straight from the DOM by its declared name, not through the
        // accessor. An accessor that wrote to another element is therefore caught here.
        EXPECT_EQ(QString::fromUtf8(node.DOMNode().child(child.element).text().get()), textForm(value))
            << child.accessor;
    }
}

// Reads back what writeAll wrote, in the same order, through the generated read accessors.
void readAll(const NodeKind& kind, const TXMLNode& node, int& n) {
    SCOPED_TRACE(kind.name);
    // The collection must hold exactly the one item that writeAll inserted.
    if (kind.itemTag) {
        EXPECT_EQ(
            TXMLNodeCollection(node.OwnerDocument(), node.DOMNode(), node.Level(), kind.itemTag).Count(), 1);
        readAll(kind.itemKind(), kind.getItem(node, 0), n);
        return;
    }
    for (const ChildDecl& child : kind.children) {
        // The traversal order matches writeAll, so the same `n` regenerates the same sample for
        // each accessor.
        if (child.nodeKind)
            readAll(child.nodeKind(), child.node(node), n);
        else
            EXPECT_EQ(child.get(node), sample(child.valueKind, n++)) << child.accessor;
    }
}

TEST(ExchangeNodeKinds, EveryAccessorRoundTripsThroughAFile) {
    XMLDocument built;
    int written = 0;
    // The document starts empty, so this call creates the root.
    writeAll(TXMLECDataExchangeXmlFormat::Declaration(), GetECDataExchangeXmlFormat(built), written);
    // A total above 100 shows the traversal reached the nested kinds and did not stop at the top
    // level.
    EXPECT_GT(written, 100);

    XMLDocument loaded;
    // Loading the saved bytes into a fresh document makes the reads run on a parsed tree rather
    // than the tree that was built.
    loaded.LoadFromXML(built.SaveToXML());
    // The snapshot is taken after loading, so the final comparison sees only changes made by the
    // reads.
    const QByteArray before = loaded.SaveToXML();
    int read = 0;
    readAll(TXMLECDataExchangeXmlFormat::Declaration(), GetECDataExchangeXmlFormat(loaded), read);
    EXPECT_EQ(read, written);
    EXPECT_EQ(loaded.SaveToXML(), before); // reading present elements adds nothing
}

} // namespace
