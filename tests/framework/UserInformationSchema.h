/*
 * Supplies a schema and matching documents, so that code reading user information can be tested on
 * texts that differ only in the User attributes.
 */
#pragma once
// A small FDT user-information schema written for the tests, and a user
// document with the given User attributes.
#include <string>

namespace test {

inline constexpr const wchar_t* kUserInformationNamespace = L"x-schema:FDTUserInformationSchema.xml";

// No attribute is marked required, so User may omit them, while the closed model refuses
// undeclared ones.
inline constexpr const wchar_t* kUserInformationSchema =
    L"<Schema name='FDTUserInformationSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
    L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='userLevel' dt:type='string'/>"
    L"<AttributeType name='administrator' dt:type='string'/>"
    L"<AttributeType name='oemService' dt:type='string'/>"
    L"<ElementType name='User' content='empty' model='closed'>"
    L"<attribute type='userLevel'/><attribute type='administrator'/><attribute type='oemService'/>"
    L"</ElementType>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'><element type='User'/></ElementType>"
    L"</Schema>";

// The attributes go in as they are: pass complete pairs such as userLevel='x', already quoted and
// escaped.
inline std::wstring UserDocument(const std::wstring& attributes,
                                 const std::wstring& space = kUserInformationNamespace) {
    return L"<FDT xmlns='" + space + L"'><User " + attributes + L"/></FDT>";
}

} // namespace test
