/*
 * Pairs each of a processor's two trace arrays with the pointer its data() returned, so that
 * swap() can turn the output of one step into the input of the next.
 */
#include "corvane/lib/device/otdr/processor/AbstractOtdrProcessor.h"

#include <utility>

namespace Corvane {

namespace {

AbstractOtdrProcessor::Buffer bufferOf(Trace::Data* data)
{
    AbstractOtdrProcessor::Buffer buffer;
    buffer.array = data;
    // A null array gives a null pointer too.
    buffer.data = data ? data->data() : nullptr;
    return buffer;
}

} // namespace

AbstractOtdrProcessor::AbstractOtdrProcessor() = default;

AbstractOtdrProcessor::~AbstractOtdrProcessor() = default;

void AbstractOtdrProcessor::setInputData(Trace::Data* data)
{
    input = bufferOf(data);
}

void AbstractOtdrProcessor::setOutputData(Trace::Data* data)
{
    output = bufferOf(data);
}

void AbstractOtdrProcessor::swap()
{
    std::swap(input, output);
}

} // namespace Corvane
