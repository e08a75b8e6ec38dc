#pragma once
// The node kinds of the Arachne data-exchange format, root ECDataExchangeXmlFormat. Each kind is declared
// once, as the table of its children; the accessors are generated from that table:
//   V(Kind, Name)   a simple child with value kind Text, Integer, Boolean or Real: Get_Name and Set_Name.
//                   A trailing underscore belongs to the accessor only (Type_ reads the element Type).
//   N(Name, Class)  a complex child, single or a collection: Get_Name returns its view.
// An element kind declares the read accessors of all its children in table order, then the write
// accessors. A collection kind adds Get_<item tag>(index), Add() and Insert(position) to the base
// operations of TXMLNodeCollection.
//
// Use: `IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
//       root.Get_Projects().Insert(i).Set_Id(u"P1"_s);`
// Views are values (TXMLProject and IXMLProject are the same class); see XMLNode.h for their rules.

#include "exchange/XMLDocument.h"
#include "exchange/XMLNode.h"

#include <vector>

namespace vantrel::exchange {

// The name of the document element.
inline constexpr char kRootTag[] = "ECDataExchangeXmlFormat";

#define VANTREL_XML_GET_VALUE(Kind, Name)                                                                    \
    ValueTraits<ValueKind::Kind>::Type Get_##Name() const {                                                  \
        return get<ValueKind::Kind, #Name>();                                                                \
    }
#define VANTREL_XML_SET_VALUE(Kind, Name)                                                                    \
    void Set_##Name(ValueTraits<ValueKind::Kind>::Param v) const {                                           \
        set<ValueKind::Kind, #Name>(v);                                                                      \
    }
#define VANTREL_XML_GET_NODE(Name, Class)                                                                    \
    Class Get_##Name() const {                                                                               \
        return getNode<Class, #Name>();                                                                      \
    }
#define VANTREL_XML_NONE(A, B)

// Entries of the run-time table (NodeKind) of the kind `Self`, calling the generated accessors.
#define VANTREL_XML_DECLARE_VALUE(Kind, Name)                                                                \
    ChildDecl{detail::tagText<#Name>(),                                                                      \
              #Name,                                                                                         \
              ValueKind::Kind,                                                                               \
              nullptr,                                                                                       \
              [](const TXMLNode& n) -> Value { return detail::viewAs<Self>(n).Get_##Name(); },               \
              [](const TXMLNode& n, const Value& v) {                                                        \
                  detail::viewAs<Self>(n).Set_##Name(std::get<ValueTraits<ValueKind::Kind>::Type>(v));       \
              },                                                                                             \
              nullptr},
#define VANTREL_XML_DECLARE_NODE(Name, Class)                                                                \
    ChildDecl{#Name,                                                                                         \
              #Name,                                                                                         \
              ValueKind::Text,                                                                               \
              &Class::Declaration,                                                                           \
              nullptr,                                                                                       \
              nullptr,                                                                                       \
              [](const TXMLNode& n) -> TXMLNode { return detail::viewAs<Self>(n).Get_##Name(); }},

// An element kind TXML<Suffix> (used as IXML<Suffix>) with the children of the table LIST.
#define VANTREL_XML_ELEMENT_KIND(Suffix, LIST)                                                               \
    class TXML##Suffix : public TXMLNode {                                                                   \
    public:                                                                                                  \
        using TXMLNode::TXMLNode;                                                                            \
        LIST(VANTREL_XML_GET_VALUE, VANTREL_XML_GET_NODE)                                                    \
        LIST(VANTREL_XML_SET_VALUE, VANTREL_XML_NONE)                                                        \
        static const NodeKind& Declaration() {                                                               \
            using Self = TXML##Suffix;                                                                       \
            static const ChildDecl children[] = {LIST(VANTREL_XML_DECLARE_VALUE, VANTREL_XML_DECLARE_NODE)}; \
            static const NodeKind kind{"TXML" #Suffix, children};                                            \
            return kind;                                                                                     \
        }                                                                                                    \
    };                                                                                                       \
    using IXML##Suffix = TXML##Suffix;

// A collection kind TXML<Suffix> whose items are <Item> elements of kind ItemClass.
#define VANTREL_XML_COLLECTION_KIND(Suffix, Item, ItemClass)                                                 \
    class TXML##Suffix : public TXMLNodeCollection {                                                         \
    public:                                                                                                  \
        TXML##Suffix() = default;                                                                            \
        TXML##Suffix(XMLDocument* doc, pugi::xml_node node, int level)                                       \
            : TXMLNodeCollection(doc, node, level, #Item) {}                                                 \
        ItemClass Get_##Item(int Index) const { return ItemClass(doc_, itemAt(Index), level_ + 1); }         \
        ItemClass Add() const { return ItemClass(doc_, addItem(), level_ + 1); }                             \
        ItemClass Insert(int Index) const { return ItemClass(doc_, insertItem(Index), level_ + 1); }         \
        static const NodeKind& Declaration() {                                                               \
            using Self = TXML##Suffix;                                                                       \
            static const NodeKind kind{                                                                      \
                "TXML" #Suffix,                                                                              \
                {},                                                                                          \
                #Item,                                                                                       \
                &ItemClass::Declaration,                                                                     \
                [](const TXMLNode& n, int i) -> TXMLNode { return detail::viewAs<Self>(n).Get_##Item(i); },  \
                [](const TXMLNode& n) -> TXMLNode { return detail::viewAs<Self>(n).Add(); },                 \
                [](const TXMLNode& n, int i) -> TXMLNode { return detail::viewAs<Self>(n).Insert(i); }};     \
            return kind;                                                                                     \
        }                                                                                                    \
    };                                                                                                       \
    using IXML##Suffix = TXML##Suffix;

// The tables, one child per line, in the order the format declares.
// clang-format off

// --- Project section ------------------------------------------------------------------------------------

// clang-format off
#define VANTREL_XML_PROJECT_BENEFICIARY(V, N) \
    V(Text, EntityId) \
    V(Integer, ApplicationPersonnel) \
    V(Text, ApplicationTurnover)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Project_Beneficiary, VANTREL_XML_PROJECT_BENEFICIARY)

// clang-format off
#define VANTREL_XML_PROJECT_PARTNER(V, N) \
    V(Text, Id)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Project_Partners_Partner, VANTREL_XML_PROJECT_PARTNER)
VANTREL_XML_COLLECTION_KIND(Project_Partners, Partner, TXMLProject_Partners_Partner)

// clang-format off
#define VANTREL_XML_BLOCK(V, N) \
    V(Text, Dg) \
    V(Integer, ProjectType) \
    V(Integer, PeopleToTrain) \
    V(Integer, TrainingHours) \
    V(Integer, TrainedPeople) \
    V(Integer, ProvidedTrainingHours) \
    V(Integer, AdditionalPersonnelAsAgreed) \
    V(Text, AdditionalTurnoverAsAgreed) \
    V(Integer, AdditionalPersonnelAfterProject) \
    V(Text, AdditionalTurnoverAfterProject) \
    V(Integer, RoadType) \
    V(Integer, ConstructionType) \
    V(Integer, Length) \
    V(Text, LandCost) \
    V(Integer, RailType) \
    V(Integer, SolidWasteType) \
    V(Real, AdditionalWasteTreatmentCapacity) \
    V(Real, ActualAdditionalWasteTreatmentCapacity) \
    V(Text, WasteWaterTreatmentCompCost) \
    V(Text, SewageNetworkCompCost) \
    V(Text, WaterSupplyPlantCompCost) \
    V(Text, WaterSupplyNetworkCompCost) \
    V(Integer, PopEqToBeServedByWasteWaterTreatment) \
    V(Integer, PopToBeServedByWaterSupplyNetwork) \
    V(Integer, LengthOfTheSewageNetworkToBeRenovatedConstructed) \
    V(Integer, LengthOfTheWaterSupplyNetworkToBeRenovatedConstructed) \
    V(Integer, PopEqServedByWasteWaterTreatment) \
    V(Integer, EnergyDecrease) \
    V(Integer, UrbanDevelopment) \
    V(Text, LandCostUrban)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Block, VANTREL_XML_BLOCK)

// clang-format off
#define VANTREL_XML_PROJECT(V, N) \
    V(Text, Id) \
    V(Integer, Status) \
    V(Text, Name) \
    N(Beneficiary, TXMLProject_Beneficiary) \
    V(Text, StartDate) \
    V(Text, EndDate) \
    V(Text, ECFinancialAssistance) \
    V(Text, OtherContributions) \
    V(Text, Income) \
    V(Text, TotalCost) \
    V(Integer, ThematicObjective) \
    N(Partners, TXMLProject_Partners) \
    N(Block, TXMLBlock)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Project, VANTREL_XML_PROJECT)

// --- Contract and subcontract sections ------------------------------------------------------------------

// clang-format off
#define VANTREL_XML_CONTRACT_ADDENDA(V, N) \
    V(Text, Amount) \
    V(Integer, Count)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract_Addenda, VANTREL_XML_CONTRACT_ADDENDA)

// clang-format off
#define VANTREL_XML_CONTRACT_PROVIDER(V, N) \
    V(Text, Id)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract_ServiceProviders_Provider, VANTREL_XML_CONTRACT_PROVIDER)
VANTREL_XML_COLLECTION_KIND(Contract_ServiceProviders, Provider, TXMLContract_ServiceProviders_Provider)

// clang-format off
#define VANTREL_XML_CONTRACT_EXPERT(V, N) \
    V(Text, FirstName) \
    V(Text, LastName) \
    V(Text, BirthDate)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract_KeyExperts_Expert, VANTREL_XML_CONTRACT_EXPERT)
VANTREL_XML_COLLECTION_KIND(Contract_KeyExperts, Expert, TXMLContract_KeyExperts_Expert)

// clang-format off
#define VANTREL_XML_CONTRACT_CONSORTIUM_MEMBER(V, N) \
    V(Text, Id)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract_ConsortiumMembers_ConsortiumMember, VANTREL_XML_CONTRACT_CONSORTIUM_MEMBER)
VANTREL_XML_COLLECTION_KIND(Contract_ConsortiumMembers, ConsortiumMember,
                            TXMLContract_ConsortiumMembers_ConsortiumMember)

// clang-format off
#define VANTREL_XML_CONTRACT_PROCUREMENT(V, N) \
    V(Integer, ProcurementType) \
    V(Integer, ValidTenders) \
    V(Integer, ExcludedTenders) \
    V(Integer, TotalTenders) \
    V(Text, PublicationDate)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract_Procurement, VANTREL_XML_CONTRACT_PROCUREMENT)

// clang-format off
#define VANTREL_XML_CONTRACT(V, N) \
    V(Text, Id) \
    V(Text, ProjectId) \
    V(Text, ContractorId) \
    V(Integer, ContractType) \
    V(Boolean, Modified) \
    V(Text, SignatureDate) \
    V(Text, InitialEndDate) \
    V(Text, FinalEndDate) \
    V(Text, Name) \
    V(Text, Description) \
    V(Text, Amount) \
    N(Addenda, TXMLContract_Addenda) \
    N(ServiceProviders, TXMLContract_ServiceProviders) \
    N(KeyExperts, TXMLContract_KeyExperts) \
    N(ConsortiumMembers, TXMLContract_ConsortiumMembers) \
    N(Procurement, TXMLContract_Procurement)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Contract, VANTREL_XML_CONTRACT)

// The element is SubContract; its kind is TXMLSubcontract, with a lower-case c.
// clang-format off
#define VANTREL_XML_SUBCONTRACT(V, N) \
    V(Text, Id) \
    V(Text, Amount) \
    V(Text, ContractId) \
    V(Text, SubContractorId)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Subcontract, VANTREL_XML_SUBCONTRACT)

// --- Entity, related-people and expense sections --------------------------------------------------------

// clang-format off
#define VANTREL_XML_ADDRESS(V, N) \
    V(Text, Street) \
    V(Text, ExtraInfo) \
    V(Text, Number) \
    V(Text, ZipCode) \
    V(Text, City) \
    V(Text, Country)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Address, VANTREL_XML_ADDRESS)

// clang-format off
#define VANTREL_XML_ENTITY(V, N) \
    V(Text, Id) \
    V(Text, Name) \
    V(Text, VAT) \
    V(Integer, Type_) \
    V(Boolean, CorrProcurementProcedure) \
    V(Text, Turnover) \
    N(Address, TXMLAddress)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Entity, VANTREL_XML_ENTITY)

// clang-format off
#define VANTREL_XML_PERSON_ROLE(V, N) \
    V(Text, ProjectId) \
    V(Text, Function_)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Person_Roles_Role, VANTREL_XML_PERSON_ROLE)
VANTREL_XML_COLLECTION_KIND(Person_Roles, Role, TXMLPerson_Roles_Role)

// clang-format off
#define VANTREL_XML_PERSON(V, N) \
    V(Text, FirstName) \
    V(Text, LastName) \
    V(Text, BirthDate) \
    N(Roles, TXMLPerson_Roles)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Person, VANTREL_XML_PERSON)

// clang-format off
#define VANTREL_XML_EXPENSE(V, N) \
    V(Text, Id) \
    V(Text, ProjectId) \
    V(Text, ContractorId) \
    V(Integer, Type_) \
    V(Text, InvoiceDate) \
    V(Text, PaymentDate) \
    V(Text, Amount) \
    V(Text, Description)
// clang-format on
VANTREL_XML_ELEMENT_KIND(Expense, VANTREL_XML_EXPENSE)

// --- Root -----------------------------------------------------------------------------------------------

VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_Projects, Project, TXMLProject)
VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_Contracts, Contract, TXMLContract)
VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_SubContracts, SubContract, TXMLSubcontract)
VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_Entities, Entity, TXMLEntity)
VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_RelatedPeople, Person, TXMLPerson)
VANTREL_XML_COLLECTION_KIND(ECDataExchangeXmlFormat_Expenses, Expense, TXMLExpense)

// clang-format off
#define VANTREL_XML_ROOT(V, N) \
    V(Text, Source) \
    V(Text, Date) \
    V(Text, Author) \
    V(Text, OperationalProgramId) \
    V(Text, ManagingAuthorityId) \
    V(Text, MemberState) \
    V(Text, Currency) \
    N(Projects, TXMLECDataExchangeXmlFormat_Projects) \
    N(Contracts, TXMLECDataExchangeXmlFormat_Contracts) \
    N(SubContracts, TXMLECDataExchangeXmlFormat_SubContracts) \
    N(Entities, TXMLECDataExchangeXmlFormat_Entities) \
    N(RelatedPeople, TXMLECDataExchangeXmlFormat_RelatedPeople) \
    N(Expenses, TXMLECDataExchangeXmlFormat_Expenses)
// clang-format on
VANTREL_XML_ELEMENT_KIND(ECDataExchangeXmlFormat, VANTREL_XML_ROOT)

// clang-format on

// The typed root of `doc`. An inactive document is made active with an empty tree; a tree without a
// document element gets the root ECDataExchangeXmlFormat, declaring the document's target namespace.
// Throws Error("Interface not supported: the root element ... is in namespace ...; expected ...") when the
// document element has another name or is not in the target namespace.
TXMLECDataExchangeXmlFormat GetECDataExchangeXmlFormat(XMLDocument& doc);

// Every node kind of the format, each once, found from the root's table: the root first, then each
// kind where the tables first name it.
std::vector<const NodeKind*> AllNodeKinds();

} // namespace vantrel::exchange
