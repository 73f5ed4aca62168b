#pragma once
// CUpdaterBase: base of the objects that refresh a user interface's
// description from a data set. CMenuUpdater: the menu builder's updater,
// whose updates have no effect.
// Thread: the caller's. Owner: whoever asked for it; data set and builder
// are borrowed.
class IMenuBuilder;
class IVirtualMemory;

class CUpdaterBase {
public:
    explicit CUpdaterBase(IVirtualMemory* dataSet) : m_dataSet(dataSet) {}
    virtual ~CUpdaterBase() = default;
    CUpdaterBase(const CUpdaterBase&) = delete;
    CUpdaterBase& operator=(const CUpdaterBase&) = delete;

    virtual void Update() = 0;
    virtual void UpdateAll() = 0;
    IVirtualMemory* GetDataSet() const { return m_dataSet; }

private:
    IVirtualMemory* m_dataSet; // not owned
};

class CMenuUpdater : public CUpdaterBase {
public:
    CMenuUpdater(IVirtualMemory* dataSet, IMenuBuilder* builder)
        : CUpdaterBase(dataSet), m_builder(builder) {}
    void Update() override {}
    void UpdateAll() override { Update(); }
    IMenuBuilder* GetMenuBuilder() const { return m_builder; }

private:
    IMenuBuilder* m_builder; // not owned
};
