/*
 * Drives the interrupt controller by itself, with the test in the place of both the devices and
 * the processor. A rising edge on an input latches a request; once it is ready, unmasked and not
 * outranked it can be taken, which puts it in service until an end of interrupt is written. The
 * tests follow that path and check at each stage what holds a request back. Because service lasts
 * until it is ended, the order of takes and writes in a test matters.
 */
#include "emu/pic.h"

#include <gtest/gtest.h>

#include "platform/pic_registers.h"

namespace fpdrv::emu {
namespace {

using namespace pic_reg;

// Offsets within the chip, not the PC's port numbers 0x20 and 0x21.
constexpr std::uint16_t kCommand = 0;
constexpr std::uint16_t kMask = 1;

class PicModel : public ::testing::Test {
 protected:
  PicModel() { pic.write(kMask, 0x00); }  // everything unmasked
  // Takes the request the processor would take now, as the PC does.
  std::optional<int> take(Nanos now = 0) {
    auto irq = pic.deliverable(now);
    if (irq) pic.acknowledge(*irq);
    return irq;
  }
  Pic pic;
};

TEST(PicReset, StartsWithThePcBiosMask) {
  // A fresh chip, since the fixture would already have cleared the mask.
  Pic pic;
  EXPECT_EQ(pic.read(kMask).value, 0xB8);
  EXPECT_EQ(pic.vector_base(), PIC_PC_VECTOR_BASE);
}

TEST_F(PicModel, LatchesOnTheRisingEdgeOnly) {
  pic.set_input(4, true, 0);
  EXPECT_EQ(take(), 4);
  pic.write(kCommand, PIC_EOI);
  EXPECT_EQ(take(), std::nullopt);  // the line is still high: no new edge
  // Setting a line that is already high is no edge; it has to drop first, as below.
  pic.set_input(4, true, 0);
  EXPECT_EQ(take(), std::nullopt);
  pic.set_input(4, false, 0);
  pic.set_input(4, true, 0);
  EXPECT_EQ(take(), 4);
}

TEST_F(PicModel, ARequestStaysLatchedWhenTheLineDropsBeforeItIsTaken) {
  pic.set_input(3, true, 0);
  pic.set_input(3, false, 0);
  EXPECT_EQ(take(), 3);
}

TEST_F(PicModel, MaskedRequestsWaitUntilUnmasked) {
  pic.write(kMask, 0xFF & ~pic_irq_bit(3));
  pic.set_input(4, true, 0);
  EXPECT_EQ(take(), std::nullopt);
  // The mask holds back delivery, not latching: the request is visible in IRR all along.
  EXPECT_EQ(pic.irr(), pic_irq_bit(4));
  pic.write(kMask, 0x00);
  EXPECT_EQ(take(), 4);
}

TEST_F(PicModel, InServiceBlocksEqualAndLowerPriorityUntilEndOfInterrupt) {
  pic.set_input(3, true, 0);
  pic.set_input(4, true, 0);
  EXPECT_EQ(take(), 3);  // lower number first
  EXPECT_EQ(take(), std::nullopt);
  pic.set_input(1, true, 0);
  EXPECT_EQ(take(), 1);  // a higher priority nests
  EXPECT_EQ(pic.isr(), pic_irq_bit(1) | pic_irq_bit(3));
  pic.write(kCommand, PIC_EOI);  // ends IRQ 1, the highest in service
  EXPECT_EQ(pic.isr(), pic_irq_bit(3));
  EXPECT_EQ(take(), std::nullopt);
  // Names IRQ 3 instead of ending the highest in service. Only then is IRQ 4, waiting since the
  // start, free to go.
  pic.write(kCommand, PIC_SPECIFIC_EOI | 3);
  EXPECT_EQ(take(), 4);
}

TEST_F(PicModel, ARequestIsNotDeliverableBeforeItIsReady) {
  // The last argument is the time at which the request becomes ready: refused at 499, taken at
  // 500.
  pic.set_input(4, true, 500);
  EXPECT_EQ(pic.next_ready_after(0), 500);
  EXPECT_EQ(take(499), std::nullopt);
  EXPECT_EQ(take(500), 4);
}

TEST_F(PicModel, Ocw3SelectsIrrOrIsrForReads) {
  pic.set_input(3, true, 0);
  pic.set_input(4, true, 0);
  // Puts IRQ 3 in service and leaves IRQ 4 waiting, so the two registers hold different bits and a
  // mix-up would show.
  take();
  EXPECT_EQ(pic.read(kCommand).value, pic_irq_bit(4));  // IRR after reset
  pic.write(kCommand, PIC_OCW3 | PIC_OCW3_READ | PIC_OCW3_ISR);
  EXPECT_EQ(pic.read(kCommand).value, pic_irq_bit(3));
}

TEST_F(PicModel, InitialisationSetsTheVectorBaseAndClearsTheMask) {
  pic.write(kMask, 0xFF);
  // The SINGLE bit means no ICW3 follows and IC4 announces an ICW4, so exactly the next two writes
  // to the mask port belong to the initialisation. The third is a mask again.
  pic.write(kCommand, PIC_ICW1 | PIC_ICW1_SINGLE | PIC_ICW1_IC4);
  pic.write(kMask, 0x50);  // ICW2
  pic.write(kMask, 0x01);  // ICW4
  EXPECT_EQ(pic.vector_base(), 0x50);
  EXPECT_EQ(pic.imr(), 0x00);
  pic.write(kMask, 0xFE);  // OCW1 again
  EXPECT_EQ(pic.imr(), 0xFE);
  pic.set_input(4, true, 0);
  // The vector is the base plus the IRQ number: 0x50 + 4.
  EXPECT_EQ(pic.acknowledge(4), 0x54);
}

}  // namespace
}  // namespace fpdrv::emu
