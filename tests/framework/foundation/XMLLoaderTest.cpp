/*
 * Exercises the XML loader from parsing through schema validation to its error texts, and then the
 * namespace, path and communication error helpers around it. Validation depends on the schema
 * cache the loader holds: without one, a validating load checks well-formedness and logs a
 * warning. A cache is either handed in or built from a folder, and it stays until it is released.
 * The tests tell which schema was in force by loading small greeting documents that one schema
 * accepts and another rejects. Failures are caught as exception values, so that code, location and
 * details can be checked separately.
 */
#include "framework/foundation/XMLLoader.h"
#include "framework/communication/CommunicationErrorDocument.h"
#include "framework/foundation/FilePaths.h"

#include "fixtures/TempFolder.h"
#include "framework/CaughtException.h"
#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

namespace {
// The default of "mood" serves as a probe: a document that omits it shows "calm" after loading
// only if this schema was applied.
constexpr const char* kGreetingSchema = R"(<?xml version="1.0"?>
<Schema name="Greeting" xmlns="urn:schemas-microsoft-com:xml-data" xmlns:dt="urn:schemas-microsoft-com:datatypes">
  <AttributeType name="count" dt:type="ui1" required="yes"/>
  <AttributeType name="mood" dt:type="string" default="calm"/>
  <ElementType name="Greeting" content="empty" model="closed">
    <attribute type="count"/>
    <attribute type="mood"/>
  </ElementType>
</Schema>)";

// Same file name as the schema above, but it would reject every greeting.
constexpr const char* kStrictGreetingSchema = R"(<?xml version="1.0"?>
<Schema name="Greeting" xmlns="urn:schemas-microsoft-com:xml-data" xmlns:dt="urn:schemas-microsoft-com:datatypes">
  <AttributeType name="never" dt:type="string" required="yes"/>
  <ElementType name="Greeting" content="empty" model="closed"><attribute type="never"/></ElementType>
</Schema>)";

// The namespace is "x-schema:" plus the schema's file name, the key under which the cache finds
// the schema.
constexpr const wchar_t* kValidGreeting = L"<Greeting xmlns='x-schema:Greeting.xml' count='3'/>";
// Well-formed, but 'many' is no ui1 number, so this text fails only where a schema is really
// applied.
constexpr const wchar_t* kInvalidGreeting = L"<Greeting xmlns='x-schema:Greeting.xml' count='many'/>";

using test::CaughtFrom;

// Searching backwards from position 0 can match at the very start only, so the rest of the text is
// not scanned.
bool StartsWith(const std::wstring& text, const std::wstring& start) {
    return text.rfind(start, 0) == 0;
}

// The search goes on one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::wstring& text, const std::wstring& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The closing tag that does not match stands after the line break, hence the expected line number
// 2.
TEST(XMLLoader, MalformedTextFailsWithParseErrorTextKeptAsLastError) {
    CXMLLoaderImpl loader;
    const CBaseException error =
        CaughtFrom([&] { loader.LoadFromString(L"<a>\n  <b></a>", false, GetNullNamespaceManager()); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_TRUE(StartsWith(error.GetLocation(), L"CXMLLoaderImpl::LoadFromString ("));
    const std::string details = WideToUtf8(error.GetDetails());
    // The line breaks inside the raw string belong to the pattern. The error number must not start
    // with 0, which rules out a zero code.
    EXPECT_TRUE(std::regex_search(details, std::regex(R"(^Error #: [1-9a-f][0-9a-f]*
 Line #: 2
 LinePos #: \d+
 Position in File #: \d+
 Reason in File #: .+)")))
        << details;
    EXPECT_EQ(loader.GetLastErrorText(), error.GetDetails());

    // A successful load does not clear the last error text; it still describes the earlier
    // failure.
    loader.LoadFromString(L"<fine/>", false, GetNullNamespaceManager());
    EXPECT_EQ(loader.GetLastErrorText(), error.GetDetails());
}

TEST(XMLLoader, FileLoadsAndMissingFileNamesItsPath) {
    TempFolder folder;
    CXMLLoaderImpl loader;
    const XmlDocument document =
        loader.LoadFromFile(folder.Write("doc.xml", "<doc a='1'/>"), false, GetNullNamespaceManager());
    EXPECT_EQ(document.DocumentElement().GetAttribute(L"a"), L"1");

    // This file is never written. The failed load must report its full path in the details, with
    // the same error code as malformed text.
    const std::wstring missing = folder.File("missing.xml");
    const CBaseException error =
        CaughtFrom([&] { loader.LoadFromFile(missing, true, GetNullNamespaceManager()); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_TRUE(StartsWith(error.GetLocation(), L"CXMLLoaderImpl::LoadFromFile ("));
    EXPECT_NE(error.GetDetails().find(L"\n Document URL #: " + missing), std::wstring::npos);
}

TEST(XMLLoader, ValidatingWithoutSchemaCacheChecksWellFormednessAndWarnsEachLoad) {
    LogCapture log;
    CXMLLoaderImpl loader;
    // The invalid greeting passes, because without a cache nothing can check its count. Two of the
    // three loads ask for validation, so the warning is expected twice.
    EXPECT_NO_THROW(loader.LoadFromString(kInvalidGreeting, true, GetNullNamespaceManager()));
    EXPECT_NO_THROW(loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager()));
    EXPECT_NO_THROW(loader.LoadFromString(kValidGreeting, false, GetNullNamespaceManager()));
    EXPECT_EQ(Count(log.Text(), L"XML validation not possible. Schema cache is not available yet!"), 2u);
    EXPECT_NE(log.Text().find(L"Level: 2\nCXMLLoaderImpl::LoadFromString ("), std::wstring::npos);
}

// Both methods check the same way but report differently: IsValid returns false and logs the
// details, Validate throws them. The first argument only names the place in the message.
TEST(XMLLoader, IsValidLogsAndValidateThrowsWithThePlace) {
    LogCapture log;
    CXMLLoaderImpl loader;
    EXPECT_TRUE(loader.IsValid(L"here", L"<ok/>", true));
    EXPECT_FALSE(loader.IsValid(L"here", L"<broken>", true));
    EXPECT_NE(log.Text().find(L"Invalid XML format\nXML validation at -->here<-- failed!\nError #: "),
              std::wstring::npos);
    EXPECT_NE(log.Text().find(L"Level: 2\nCXMLLoaderImpl::IsValid ("), std::wstring::npos);

    EXPECT_NO_THROW(loader.Validate(L"there", L"<ok/>", true));
    const CBaseException error = CaughtFrom([&] { loader.Validate(L"there", L"<broken>", true); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_TRUE(StartsWith(error.GetDetails(), L"XML validation at -->there<-- failed!\nError #: "));
    EXPECT_TRUE(StartsWith(error.GetLocation(), L"CXMLLoaderImpl::Validate ("));
}

// A text found valid is not checked again while the schemas stay the same;
// any change of them, in the cache or of the cache, checks it anew.
TEST(XMLLoader, ATextValidatedAgainIsCheckedAnewOnceTheSchemasChanged) {
    // The test keeps its own pointer to the cache and can so change the schemas without the loader
    // being called.
    CXMLLoaderImpl loader;
    auto cache = std::make_shared<XmlSchemaCache>();
    cache->AddText(L"x-schema:Greeting.xml", Utf8ToWide(kGreetingSchema));
    auto strict = std::make_shared<XmlSchemaCache>();
    strict->AddText(L"x-schema:Greeting.xml", Utf8ToWide(kStrictGreetingSchema));
    loader.SetSchemaCache(cache);
    // CaughtFrom returns an exception value in any case; HasError tells whether something was
    // thrown.
    const auto valid = [&] {
        return !CaughtFrom([&] { loader.Validate(L"again", kValidGreeting, true); }).HasError();
    };
    ASSERT_TRUE(valid());
    ASSERT_TRUE(valid());
    // The order matters, as each change starts from the state the one before left. Removing the
    // schema or releasing the cache makes the greeting pass again, since no schema is left to
    // reject it.
    const struct {
        const char* change;
        std::function<void()> make;
        bool valid;
    } kChanges[] = {
        {"strict schema put in the cache",
         [&] { cache->AddText(L"x-schema:Greeting.xml", Utf8ToWide(kStrictGreetingSchema)); }, false},
        {"schema removed", [&] { cache->Remove(L"x-schema:Greeting.xml"); }, true},
        {"strict cache set", [&] { loader.SetSchemaCache(strict); }, false},
        {"cache released", [&] { loader.ReleaseSchemaCache(); }, true},
        {"strict cache set again", [&] { loader.SetSchemaCache(strict); }, false},
    };
    for (const auto& change : kChanges) {
        change.make();
        EXPECT_EQ(valid(), change.valid) << change.change;
        // The second question comes with the schemas unchanged, so an answer remembered from the
        // first must agree with it.
        EXPECT_EQ(valid(), change.valid) << change.change << ", asked twice";
    }
}

// Threads validate, each its own text, against one loader: the text found
// valid last never answers for another, not even for one that only goes on
// past its end.
TEST(XMLLoader, ThreadsValidatingTextsInTurnGetEachTextsOwnAnswer) {
    CXMLLoaderImpl loader;
    auto cache = std::make_shared<XmlSchemaCache>();
    cache->AddText(L"x-schema:Greeting.xml", Utf8ToWide(kGreetingSchema));
    loader.SetSchemaCache(cache);
    // The third text starts with the complete valid greeting and adds a second root element, which
    // XML does not allow. A comparison that stopped at the end of the remembered text would accept
    // it.
    const struct {
        std::wstring text;
        bool valid;
    } kTexts[] = {
        {kValidGreeting, true},
        {kInvalidGreeting, false},
        {std::wstring(kValidGreeting) + L"<Greeting/>", false},
        {L"<Greeting xmlns='x-schema:Greeting.xml' count='4'/>", true},
    };
    // Counted by four threads at once, hence atomic. A round is wrong if a valid text raises an
    // error or an invalid one raises none.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const auto& text : kTexts)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                if (CaughtFrom([&] { loader.Validate(L"turn", text.text, true); }).HasError() == text.valid)
                    ++wrong;
        });
    // The threads refer to the loader, the texts and the counter on this stack, so they must end
    // before the count is read and the function returns.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// The document points outside itself in two ways: an entity that names a file directly, and a
// parameter entity that pulls in a DTD declaring a further one.
TEST(XMLLoader, DocumentTextNeverMakesTheLoaderReadOtherFiles) {
    TempFolder folder;
    const std::wstring secret = folder.Write("secret.txt", "TOP-SECRET");
    const std::wstring dtd = folder.Write("evil.dtd", "<!ENTITY leak SYSTEM 'secret.txt'>");
    const std::wstring xml = L"<!DOCTYPE r [<!ENTITY x SYSTEM 'file://" + secret +
                             L"'><!ENTITY % d SYSTEM 'file://" + dtd + L"'>%d;]><r a='1'>&x;</r>";
    CXMLLoaderImpl loader;
    // An empty cache is set so that the validating round takes the path with a cache instead of
    // the one that merely warns.
    loader.SetSchemaCache(std::make_shared<XmlSchemaCache>());
    // Both outcomes are accepted, a loaded document or a format error, as long as the file's
    // content shows up in neither the document nor the details.
    for (const bool validate : {false, true}) {
        try {
            const XmlDocument document = loader.LoadFromString(xml, validate, GetNullNamespaceManager());
            EXPECT_EQ(document.Xml().find(L"TOP-SECRET"), std::wstring::npos);
        } catch (const CBaseException& error) {
            EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
            EXPECT_EQ(error.GetDetails().find(L"TOP-SECRET"), std::wstring::npos);
        }
    }
}

// Every test gets a new fixture, and so an empty folder and a loader without a cache.
class SchemaCacheTest : public ::testing::Test {
protected:
    // Entries in name order: "Greeting.xml", "UPPER.XML", "broken.xml",
    // "notes.txt", "sub/", "zlast.xml"; the hidden ones never count.
    void WriteSchemaFolder() {
        m_folder.Write("Greeting.xml", kGreetingSchema);
        m_folder.Write("UPPER.XML", kGreetingSchema);
        m_folder.Write("broken.xml", "<Schema this is not xml");
        m_folder.Write("notes.txt", kGreetingSchema);
        // Shares its file name with the schema in the top folder but rejects all greetings, so a
        // load shows which of the two was registered.
        m_folder.Write("sub/Greeting.xml", kStrictGreetingSchema);
        m_folder.Write("sub/Nested.xml", kGreetingSchema);
        m_folder.Write("zlast.xml", kGreetingSchema);
        m_folder.Write(".hidden.xml", kGreetingSchema);
        m_folder.Write(".hiddenfolder/Hidden.xml", kGreetingSchema);
    }
    std::wstring Folder() const { return Utf8ToWide(m_folder.Path().string()); }

    TempFolder m_folder;
    CXMLLoaderImpl m_loader;
};

// A schema is registered by its bare file name, without the sub-folder, so sub/Nested.xml becomes
// "x-schema:Nested.xml". The extension matches in either case and the name keeps its spelling, as
// UPPER.XML shows.
TEST_F(SchemaCacheTest, ScanRegistersSchemaFilesByNameAndSkipsTheRest) {
    WriteSchemaFolder();
    LogCapture log;
    EXPECT_TRUE(m_loader.BuildSchemaCache(Folder()));
    const auto cache = m_loader.GetSchemaCache();
    ASSERT_TRUE(cache);
    std::vector<std::wstring> namespaces;
    for (std::size_t i = 0; i < cache->Length(); ++i)
        namespaces.push_back(cache->NamespaceUri(i));
    // Four entries remain: notes.txt has another extension, broken.xml does not parse, and
    // sub/Greeting.xml comes after a schema of the same name.
    EXPECT_EQ(namespaces, (std::vector<std::wstring>{L"x-schema:Greeting.xml", L"x-schema:UPPER.XML",
                                                     L"x-schema:Nested.xml", L"x-schema:zlast.xml"}));
    // The broken file is reported and skipped.
    EXPECT_NE(log.Text().find(L"Level: 1\nCXMLLoaderImpl::AddSchema ("), std::wstring::npos);
    EXPECT_NE(log.Text().find(L"] " + m_folder.File("broken.xml") + L"\n"), std::wstring::npos);

    // The first Greeting.xml won: its defaults are filled in, the strict one
    // of the sub-folder would have rejected the document.
    const XmlDocument document = m_loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager());
    EXPECT_EQ(document.DocumentElement().GetAttribute(L"mood"), L"calm");
    const CBaseException error =
        CaughtFrom([&] { m_loader.LoadFromString(kInvalidGreeting, true, GetNullNamespaceManager()); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_NO_THROW(m_loader.LoadFromString(kInvalidGreeting, false, GetNullNamespaceManager()));

    // With a cache already present the call scans nothing into it, returns false and leaves the
    // same object in place.
    EXPECT_FALSE(m_loader.BuildSchemaCache(Folder()));
    EXPECT_EQ(m_loader.GetSchemaCache(), cache);
}

// The result tells whether schemas were added, not whether a cache exists: it is false here, yet
// an empty cache is there afterwards, even for a folder that does not exist.
TEST_F(SchemaCacheTest, EmptyOrMissingFolderCreatesTheCacheAndAddsNothing) {
    EXPECT_FALSE(m_loader.BuildSchemaCache(Folder()));
    ASSERT_TRUE(m_loader.GetSchemaCache());
    EXPECT_EQ(m_loader.GetSchemaCache()->Length(), 0u);

    // A second loader is needed because the first one now has a cache and would not build again.
    CXMLLoaderImpl other;
    EXPECT_FALSE(other.BuildSchemaCache(m_folder.File("does-not-exist")));
    EXPECT_TRUE(other.GetSchemaCache());
}

TEST_F(SchemaCacheTest, ExistingCacheIsKeptAndOnlyCompletedReleaseStartsANewOne) {
    m_folder.Write("Greeting.xml", kGreetingSchema);
    auto existing = std::make_shared<XmlSchemaCache>();
    existing->AddText(L"x-schema:Greeting.xml", Utf8ToWide(kStrictGreetingSchema));
    m_loader.SetSchemaCache(existing);
    EXPECT_FALSE(m_loader.BuildSchemaCache(Folder()));
    EXPECT_EQ(m_loader.GetSchemaCache(), existing);
    // The folder holds the lenient schema and the cache the strict one, so the rejection proves
    // that the folder was not read into it.
    EXPECT_THROW(m_loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager()), CBaseException);

    m_loader.ReleaseSchemaCache();
    EXPECT_FALSE(m_loader.GetSchemaCache());
    EXPECT_TRUE(m_loader.BuildSchemaCache(Folder()));
    // The test still holds the old cache, so its address cannot be reused and differing pointers
    // really mean a new object.
    EXPECT_NE(m_loader.GetSchemaCache(), existing);
    EXPECT_NO_THROW(m_loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager()));
}

// Compiled schemas outlive the cache they were built for: after a release, the new cache returns
// the same compiled object for an unchanged file.
TEST_F(SchemaCacheTest, ACacheBuiltAgainTakesTheSchemasCompiledBeforeUntilTheirFileChanges) {
    m_folder.Write("Greeting.xml", kGreetingSchema);
    m_folder.Write("Other.xml", kGreetingSchema);
    ASSERT_TRUE(m_loader.BuildSchemaCache(Folder()));
    const auto compiled = m_loader.GetSchemaCache()->Get(L"x-schema:Greeting.xml");
    m_loader.ReleaseSchemaCache();
    ASSERT_TRUE(m_loader.BuildSchemaCache(Folder()));
    EXPECT_EQ(m_loader.GetSchemaCache()->Get(L"x-schema:Greeting.xml"), compiled);

    // Same path, other content. The new build must notice this and compile again, which the
    // differing object and the rejected greeting both show.
    m_folder.Write("Greeting.xml", kStrictGreetingSchema);
    m_loader.ReleaseSchemaCache();
    ASSERT_TRUE(m_loader.BuildSchemaCache(Folder()));
    EXPECT_NE(m_loader.GetSchemaCache()->Get(L"x-schema:Greeting.xml"), compiled);
    EXPECT_THROW(m_loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager()), CBaseException);
}

// A namespace counts as present if it is declared anywhere in the document, as x-schema:B.xml is
// on the inner element without being used. Case matters: "a.xml" does not match "A.xml", and the
// missing name becomes the details.
TEST(XMLLoader, CheckNamespaceComparesExactly) {
    CXMLLoaderImpl loader;
    const XmlDocument document = loader.LoadFromString(
        L"<FDT xmlns='x-schema:A.xml'><X xmlns:b='x-schema:B.xml'/></FDT>", false, GetNullNamespaceManager());
    EXPECT_NO_THROW(loader.CheckNamespace(document, L"x-schema:A.xml"));
    EXPECT_NO_THROW(loader.CheckNamespace(document, L"x-schema:B.xml"));
    const CBaseException error = CaughtFrom([&] { loader.CheckNamespace(document, L"x-schema:a.xml"); });
    EXPECT_EQ(error.GetCode(), ErrorCode::kInvalidXmlFormat);
    EXPECT_EQ(error.GetDetails(), L"x-schema:a.xml");
    EXPECT_TRUE(StartsWith(error.GetLocation(), L"CXMLLoaderImpl::CheckNamespace ("));
}

// Several prefixes stand for the same namespace, so queries written with dtmInfo, dtminfo or
// fdtinfo select the same elements.
TEST(NamespaceManager, DeclarationsAndTheirEffectOnQueries) {
    EXPECT_EQ(
        GetFdtNamespaceManager().GetSelectionNamespaces(),
        L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
        L"xmlns:fdtvers='x-schema:DTMInformationSchema.xml' "
        L"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' "
        L"xmlns:fdtinfo='x-schema:DTMInformationSchema.xml' "
        L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
        L"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
        L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ");
    const std::wstring before = GetFdtNamespaceManager().GetSelectionNamespaces();
    // The shared manager ignores additions; its declarations stay as they were. A manager of one's
    // own accepts them.
    GetFdtNamespaceManager().AddNamespace(L"x", L"urn:x");
    EXPECT_EQ(GetFdtNamespaceManager().GetSelectionNamespaces(), before);

    CNamespaceManager own;
    own.AddNamespace(L"h", L"x-schema:Hart.xml");
    EXPECT_EQ(own.GetSelectionNamespaces(), L"xmlns:h='x-schema:Hart.xml' ");

    // The document calls the second namespace p, while the query below uses h. They meet because
    // the selection compares the namespace, not the prefix.
    const std::wstring xml = L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:p='x-schema:Hart.xml'>"
                             L"<Info/><p:Data v='1'/></FDT>";
    const XmlDocument fdt = GetXMLLoader().LoadFromString(xml, false, GetFdtNamespaceManager());
    EXPECT_TRUE(fdt.SelectSingleNode(L"//fdtinfo:Info"));
    EXPECT_TRUE(fdt.SelectSingleNode(L"//dtmInfo:Info"));
    const XmlDocument hart = GetXMLLoader().LoadFromString(xml, false, own);
    EXPECT_EQ(hart.SelectSingleNode(L"//h:Data/@v").Text(), L"1");
    // Without selection namespaces the document's own prefixes apply.
    const XmlDocument plain = GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
    EXPECT_TRUE(plain.SelectSingleNode(L"//p:Data"));

    XmlDocument untouched = GetXMLLoader().LoadFromString(xml, false, own);
    // A manager without declarations changes nothing, so the document keeps the selection
    // namespaces set when it was loaded.
    CNamespaceManager().Apply(untouched);
    EXPECT_EQ(untouched.SelectionNamespaces(), own.GetSelectionNamespaces());
}

TEST(FilePaths, JoinWithOneSlash) {
    // The platform's one joiner: an empty folder is the current one, which the
    // Linux form leaves out, as it leaves out the system's ".\".
    EXPECT_EQ(CombinePath(L"", L"XML/DTMSettings.xml"), L"XML/DTMSettings.xml");
    EXPECT_EQ(CombinePath(L"/opt/dtm/", L"NLS/Language.xml"), L"/opt/dtm/NLS/Language.xml");
    // The leading ".\" is dropped and the backslashes become slashes.
    EXPECT_EQ(CombinePath(L"/opt/dtm", L".\\NLS\\Language.xml"), L"/opt/dtm/NLS/Language.xml");
    // With an empty second part the folder loses its trailing slash.
    EXPECT_EQ(CombinePath(L"/opt/dtm/", L""), L"/opt/dtm");
    EXPECT_EQ(CombineURL(L"TAG", L"Channel"), L"TAG/Channel");
    EXPECT_EQ(CombineURL(L"TAG/", L"Channel"), L"TAG/Channel");

    TempFolder folder;
    EXPECT_TRUE(FileExists(folder.Write("a.txt", "x")));
    // A folder counts as existing too, which the check of the module folder below relies on.
    EXPECT_TRUE(FileExists(Utf8ToWide(folder.Path().string())));
    EXPECT_FALSE(FileExists(folder.File("b.txt")));

    // The address of a function identifies the module whose folder is wanted; the result ends with
    // a slash.
    const std::wstring moduleFolder = GetModuleFolder(reinterpret_cast<const void*>(&CombinePath));
    EXPECT_TRUE(moduleFolder.ends_with(L"/"));
    EXPECT_TRUE(FileExists(moduleFolder));
}

TEST(CommunicationErrorDocument, WritesGivenAttributesInOrderAndIsRecognised) {
    // Empty errorCode and descriptor are left out, but communicationError is written even when
    // code 0 gives it no name. The tag T&'1 must come out with both characters escaped.
    const struct {
        std::int32_t error;
        const wchar_t* errorCode;
        const wchar_t* descriptor;
        const wchar_t* element;
    } cases[] = {
        {7, L"", L"", LR"(<fdt:CommunicationError communicationError="timeout" tag="T&amp;&apos;1"/>)"},
        {0, L"", L"", LR"(<fdt:CommunicationError communicationError="" tag="T&amp;&apos;1"/>)"},
        {1, L"42", L"d",
         LR"(<fdt:CommunicationError communicationError="abort" tag="T&amp;&apos;1" errorCode="42" descriptor="d"/>)"},
        {11, L"", L"d",
         LR"(<fdt:CommunicationError communicationError="sequenceTimeExpired" tag="T&amp;&apos;1" descriptor="d"/>)"},
    };
    for (const auto& c : cases) {
        const std::wstring xml =
            CreateCommunicationErrorDocument(c.error, L"T&'1", c.errorCode, c.descriptor);
        EXPECT_NE(xml.find(c.element), std::wstring::npos) << WideToUtf8(xml);
        EXPECT_TRUE(IsCommunicationErrorDocument(xml));
    }
    // Name and namespace must both fit: the first document has the namespace but another element,
    // the second the right name without the namespace. Text that does not parse throws instead of
    // giving false.
    EXPECT_FALSE(
        IsCommunicationErrorDocument(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>"));
    EXPECT_FALSE(IsCommunicationErrorDocument(L"<FDT><CommunicationError/></FDT>"));
    EXPECT_EQ(CaughtFrom([] { IsCommunicationErrorDocument(L"<FDT>"); }).GetCode(),
              ErrorCode::kInvalidXmlFormat);
}
} // namespace

namespace {
TEST(XMLLoader, LoadsFromSeveralThreadsWhileTheSchemaCacheChanges) {
    TempFolder folder;
    folder.Write("Greeting.xml", kGreetingSchema);
    const std::wstring schemaFolder = Utf8ToWide(folder.Path().string());
    CXMLLoaderImpl loader;
    std::atomic<bool> stop{false};
    std::thread cacheKeeper([&] {
        // The cache appears and vanishes in turn, so a load may meet it or not. The valid greeting
        // passes either way and the broken text fails either way, which keeps the expected outcome
        // independent of timing.
        while (!stop) {
            loader.BuildSchemaCache(schemaFolder);
            loader.ReleaseSchemaCache();
        }
    });
    std::vector<std::thread> loaders;
    std::atomic<int> wrongOutcomes{0};
    for (int t = 0; t < 3; ++t) {
        loaders.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                try {
                    loader.LoadFromString(kValidGreeting, true, GetNullNamespaceManager());
                } catch (...) {
                    ++wrongOutcomes;
                }
                const CBaseException error =
                    CaughtFrom([&] { loader.LoadFromString(L"<broken", true, GetNullNamespaceManager()); });
                if (error.GetCode() != ErrorCode::kInvalidXmlFormat)
                    ++wrongOutcomes;
            }
        });
    }
    for (auto& thread : loaders)
        thread.join();
    // Set only after the loading threads have ended, so the cache keeps changing during all their
    // rounds. The join must follow before the loader and the flag go out of scope.
    stop = true;
    cacheKeeper.join();
    EXPECT_EQ(wrongOutcomes, 0);
}
} // namespace
