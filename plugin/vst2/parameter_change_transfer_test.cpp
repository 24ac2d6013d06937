#include "plugin/vst2/parameter_change_transfer.h"

#include "vst/host_process_data.h"

#include <gtest/gtest.h>

namespace
{

TEST(ParameterChangeTransfer, KeepsOrderDropsWhenFullAndEmptiesOnRemove)
{
    ParameterChangeTransfer transfer;
    transfer.resize(3);
    EXPECT_TRUE(transfer.addChange(1, 0.1, 0));
    EXPECT_TRUE(transfer.addChange(2, 0.2, 4));
    EXPECT_TRUE(transfer.addChange(3, 0.3, 0));
    EXPECT_FALSE(transfer.addChange(4, 0.4, 0)) << "full";

    ParameterChangeTransfer::Change change;
    ASSERT_TRUE(transfer.getNextChange(change));
    EXPECT_EQ(change.id, 1u);
    EXPECT_TRUE(transfer.addChange(5, 0.5, 0)) << "room again";

    transfer.removeChanges();
    EXPECT_FALSE(transfer.getNextChange(change));
}

TEST(ParameterChangeTransfer, MovesChangesIntoAParameterList)
{
    ParameterChangeTransfer transfer;
    transfer.resize(8);
    transfer.addChange(7, 0.25, 3);
    transfer.addChange(7, 0.5, 9);
    vst3::ParameterChanges changes(4, 4);
    transfer.transferChangesTo(changes);
    ASSERT_EQ(changes.getParameterCount(), 1);
    vst3::IParamValueQueue* queue = changes.getParameterData(0);
    ASSERT_EQ(queue->getPointCount(), 2);
    vst3::int32 offset = 0;
    double value = 0.0;
    queue->getPoint(1, offset, value);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(value, 0.5);
}

TEST(ParameterChangeTransfer, UnsizedTransferTakesNothing)
{
    ParameterChangeTransfer transfer;
    EXPECT_FALSE(transfer.addChange(1, 0.0, 0));
}

} // namespace
