// The value interface, driven by small gateways of the tests' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "api_value.h"
#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "host_values.hxx"

namespace
{

using namespace trevak::test;

// Probes are passed as plain function pointers, so they can't capture anything and leave their
// findings in this shared record. A test that uses it assigns `seen = {}` just before its call;
// without that, answers of an earlier test would still be in the vector.
struct Seen
{
    std::vector<int> answers;
    // -1 can't be a real dimension, so finding it after a read shows that the read stored nothing;
    // 0 would look like an empty matrix.
    int rows = -1;
    int cols = -1;
    double number = -1;
    KalValue* created = nullptr;
};
Seen seen;

TEST(ValueInterface, AnswersItsPredicates)
{
    auto probe = [](KalEnv env, int nin, KalValue** in, int, KalOptions, int, KalValue**) {
        for (int k = 0; k < nin; ++k)
        {
            // The five answers, each 0 or 1, become the decimal digits of one number, in the order
            // double, boolean, scalar, 2-D, complex. A failure then shows which predicate was
            // wrong for which input.
            seen.answers.push_back(kalorix_internal_isDouble_safe(env, in[k]) * 10000 +
                                   kalorix_internal_isBoolean_safe(env, in[k]) * 1000 +
                                   kalorix_internal_isScalar_safe(env, in[k]) * 100 +
                                   kalorix_internal_isMatrix2d_safe(env, in[k]) * 10 +
                                   kalorix_internal_isComplex_safe(env, in[k]));
        }
        // A nonzero status ends the call without an output. Returning 0 with the slot unfilled
        // would break the contract just as much, so probes that give no value return 1, and their
        // tests leave the call's result unread.
        return 1;
    };
    seen = {};
    const int threeDims[] = {2, 2, 2};
    call(+probe, {doubles(1, 1), std::make_shared<types::Double>(2, 3, true), booleans(2, 2),
                  std::make_shared<types::Double>(3, threeDims), strings(1, 1, {"s"})});
    // In input order: a real 1x1 double is 10110, a complex 2x3 double 10011, a 2x2 boolean 1010,
    // a 2x2x2 double only 10000, and a single string 110, being scalar and 2-D but neither double
    // nor boolean.
    EXPECT_EQ(seen.answers, (std::vector<int>{10110, 10011, 1010, 10000, 110}));
}

// A value of a class an object gateway made of its own is none of the
// host's: every predicate answers no, and no read finds a shape in it.
TEST(ValueInterface, FindsNoShapeInAValueOfAGatewaysOwnClass)
{
    struct Foreign : types::InternalType
    {
        int rows = 7;  // what a cast of it to a host value would misread
    };
    auto probe = [](KalEnv env, int, KalValue** in, int, KalOptions, int, KalValue**) {
        // A plain sum is enough here: with answers of 0 or 1, it is 0 only if all five are 0.
        seen.answers.push_back(
            kalorix_internal_isDouble_safe(env, in[0]) + kalorix_internal_isBoolean_safe(env, in[0]) +
            kalorix_internal_isScalar_safe(env, in[0]) + kalorix_internal_isMatrix2d_safe(env, in[0]) +
            kalorix_internal_isComplex_safe(env, in[0]));
        seen.answers.push_back(kalorix_internal_getDim2d_safe(env, in[0], &seen.rows, &seen.cols));
        double* data = nullptr;
        seen.answers.push_back(kalorix_internal_getDoubleArray_safe(env, in[0], &data));
        return 1;
    };
    seen = {};
    call(+probe, {std::make_shared<Foreign>()});
    EXPECT_EQ(seen.answers, (std::vector<int>{0, -1, KAL_STATUS_ERROR}));
    EXPECT_EQ(seen.rows, -1);
    EXPECT_EQ(seen.cols, -1);
}

TEST(ValueInterface, ReadsShapesAndNumbers)
{
    auto probe = [](KalEnv env, int, KalValue** in, int, KalOptions, int, KalValue** out) {
        // On success this returns the element count, 2 * 3 = 6, not a status, and on refusal -1.
        // The double and array reads return a KAL_STATUS code instead.
        seen.answers.push_back(kalorix_internal_getDim2d_safe(env, in[0], &seen.rows, &seen.cols));
        seen.answers.push_back(kalorix_internal_getDouble_safe(env, in[1], &seen.number));
        int rows = -1;
        // Both pointers name the same local, so one look at it tells whether either dimension was
        // stored.
        seen.answers.push_back(kalorix_internal_getDim2d_safe(env, in[2], &rows, &rows));  // 3-D: refused
        seen.answers.push_back(rows);
        out[0] = in[1];  // an input handed back as it is
        return 0;
    };
    seen = {};
    const int threeDims[] = {2, 1, 2};
    Value scalar = doubles(1, 1, {2.5});
    CallResult result = call(+probe, {doubles(2, 3), scalar, std::make_shared<types::Double>(3, threeDims)});
    EXPECT_EQ(seen.answers, (std::vector<int>{6, KAL_STATUS_OK, -1, -1}));
    EXPECT_EQ(seen.rows, 2);
    EXPECT_EQ(seen.cols, 3);
    EXPECT_EQ(seen.number, 2.5);
    ASSERT_FALSE(result.error);
    // Compares the pointers, so an equal copy would fail: the caller must get back the very object
    // it passed.
    EXPECT_EQ(result.outputs.at(0), scalar);
}

TEST(ValueInterface, CreatesWritableValuesAndReleasesThoseNotHandedBack)
{
    auto probe = [](KalEnv env, int, KalValue**, int, KalOptions, int, KalValue** out) {
        KalValue* matrix = kalorix_internal_createDoubleMatrix2d_safe(env, 1, 2, 0);
        double* data = nullptr;
        // The pointer leads into the value's own storage, so the writes below need no step to
        // store them back.
        kalorix_internal_getDoubleArray_safe(env, matrix, &data);
        data[0] = 1;
        data[1] = 2;
        KalValue* flags = kalorix_internal_createBooleanMatrix2d_safe(env, 2, 1);
        int* bits = nullptr;
        kalorix_internal_getBooleanArray_safe(env, flags, &bits);
        bits[1] = 1;
        kalorix_internal_createDouble_safe(env, 9);  // dropped
        out[0] = matrix;
        out[1] = flags;
        return 0;
    };
    // Other values may be alive already, so the checks below compare against this count rather
    // than against zero.
    const long values = kal::ast::liveValues();
    {
        CallResult result = call(+probe, {}, 2);
        ASSERT_FALSE(result.error);
        auto* matrix = static_cast<types::Double*>(result.outputs.at(0).get());
        EXPECT_EQ(matrix->get(1), 2);
        auto* flags = static_cast<types::Bool*>(result.outputs.at(1).get());
        EXPECT_EQ(flags->getRows(), 2);
        EXPECT_EQ(flags->get(1), 1);
        // The probe created three values and handed back two. The dropped scalar must be gone once
        // the call returns, while the result still holds the other two.
        EXPECT_EQ(kal::ast::liveValues(), values + 2);
    }
    // The end of the block destroyed the result, and with it the last hold on both outputs.
    EXPECT_EQ(kal::ast::liveValues(), values);
}

// The interface has no way to write imaginary parts, so they must be zero
// however the storage was used before.
TEST(ValueInterface, CreatesComplexMatricesWithZeroImaginaryParts)
{
    auto probe = [](KalEnv env, int, KalValue**, int, KalOptions, int, KalValue** out) {
        // The last argument, 1, asks for a complex matrix. The fill below reaches only its four
        // real parts.
        out[0] = kalorix_internal_createDoubleMatrix2d_safe(env, 2, 2, 1);
        double* data = nullptr;
        kalorix_internal_getDoubleArray_safe(env, out[0], &data);
        std::fill_n(data, 4, 5.0);
        return 0;
    };
    {
        // Each block has the size of one part of a 2x2 matrix. Freed at the end of this scope,
        // they are likely to be reused by the call, so imaginary parts left unset would tend to
        // show 7 rather than a lucky 0.
        std::vector<std::unique_ptr<double[]>> used;  // blocks of that size, freed with other numbers in them
        for (int block = 0; block < 4; ++block)
        {
            used.emplace_back(new double[4]);
            std::fill_n(used.back().get(), 4, 7.0);
        }
    }
    CallResult result = call(+probe, {});
    ASSERT_FALSE(result.error);
    const auto& matrix = static_cast<const types::Double&>(*result.outputs.at(0));
    ASSERT_TRUE(matrix.isComplex());
    EXPECT_EQ(std::vector<double>(matrix.getImg(), matrix.getImg() + 4), std::vector<double>(4, 0.0));
    EXPECT_EQ(matrix.get(3), 5.0);
}

TEST(ValueInterface, GivesNullForWhatItCannotCreate)
{
    auto probe = [](KalEnv env, int, KalValue**, int, KalOptions, int, KalValue**) {
        // Each dimension fits an int, but their product, 2,500,000,000, is beyond the
        // 2,147,483,647 of a 32-bit one.
        seen.created = kalorix_internal_createBooleanMatrix2d_safe(env, 50000, 50000);
        seen.answers.push_back(kalorix_internal_createDoubleMatrix2d_safe(env, -1, 2, 0) == nullptr);
        int other = 0;
        seen.answers.push_back(kalorix_internal_createDouble_safe(&other, 1) == nullptr);  // not this call's env
        return 1;
    };
    seen = {};
    call(+probe, {});
    EXPECT_EQ(seen.created, nullptr);
    EXPECT_EQ(seen.answers, (std::vector<int>{1, 1}));
}

TEST(ValueInterface, FailsAnInjectedOperationAndStoresNothing)
{
    auto probe = [](KalEnv env, int, KalValue** in, int, KalOptions, int, KalValue**) {
        double* data = nullptr;
        seen.answers.push_back(kalorix_internal_getDoubleArray_safe(env, in[0], &data));
        seen.answers.push_back(data == nullptr);
        return 1;
    };
    seen = {};
    // Armed after the reset and right before the call, so that the array read in the probe is the
    // operation that fails. The check of faultFired() shows that the fault was met and the error
    // didn't come from elsewhere.
    kal::core::armFault(1);
    call(+probe, {doubles(1, 1)});
    EXPECT_TRUE(kal::core::faultFired());
    EXPECT_EQ(seen.answers, (std::vector<int>{KAL_STATUS_ERROR, 1}));
}

TEST(ValueInterface, CallsABrokenContractAnErrorOfItsOwn)
{
    struct Case
    {
        KalValueGateway gateway;
        int nout;
        kal::output::Error want;
    };
    // Outputs are numbered from 1 in the messages, so the second case, which fills out[0] of two,
    // is told about output 2. The last case returns a failure status but reports no error, and the
    // host supplies one.
    const Case cases[] = {
        {[](KalEnv, int, KalValue**, int, KalOptions, int, KalValue**) { return 0; }, 1,
         {998, "broken: The gateway gave no value for output 1.\n"}},
        {[](KalEnv env, int, KalValue**, int, KalOptions, int, KalValue** out) {
             out[0] = kalorix_internal_createDouble_safe(env, 1);
             return 0;
         },
         2, {998, "broken: The gateway gave no value for output 2.\n"}},
        {[](KalEnv, int, KalValue**, int, KalOptions, int, KalValue** out) {
             out[0] = reinterpret_cast<KalValue*>(out);  // not a value of the call
             return 0;
         },
         1, {998, "broken: The gateway gave an invalid value for output 1.\n"}},
        {[](KalEnv, int, KalValue**, int, KalOptions, int, KalValue**) { return 1; }, 1,
         {998, "broken: The gateway failed (status 1) without reporting an error.\n"}},
    };
    const long values = kal::ast::liveValues();
    for (const Case& c : cases)
    {
        CallResult result = call(c.gateway, {}, c.nout, "broken");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.want);
        // This holds for the second case too: its valid first output is not passed on when the
        // second is missing.
        EXPECT_TRUE(result.outputs.empty());
    }
    // The scalar created in the second case must be released although the call failed.
    EXPECT_EQ(kal::ast::liveValues(), values);
}

TEST(ValueInterface, GivesOneOutputSlotPerOutputAskedFor)
{
    auto probe = [](KalEnv env, int, KalValue**, int, KalOptions, int nout, KalValue** out) {
        for (int k = 0; k < nout; ++k)
        {
            out[k] = kalorix_internal_createDouble_safe(env, k);
        }
        return 0;
    };
    for (int nout : {1, 3})
    {
        CallResult result = call(+probe, {}, nout);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.outputs.size(), static_cast<std::size_t>(nout));
    }
}

}  // namespace
